// The blacklist file: Mode-S IDs (with comments) whose positions are never recorded.
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rizuzez {

// The largest blacklist file read (bytes): some 100,000 IDs with a comment each. Its text and
// index take under 5.5 times as much memory plus 256 kB (feed/blacklistindex.h), and a
// larger file is more likely a mistake (a log or a capture saved under the blacklist's name)
// than a list of aircraft.
inline constexpr std::uintmax_t MaxBlacklistBytes = 4u << 20;

// The blacklist text as the decoder searches it: the file's lines without the first five
// (a header), ASCII letters upper-cased, each line followed by CR LF. nullopt when the file
// cannot be read or is larger than MaxBlacklistBytes, so callers keep the blacklist they
// had; `error` (when given) then receives a one-line reason.
std::optional<std::string> loadBlacklist(const std::string& path, std::string* error = nullptr);

// The same rule applied to text already in memory.
std::string blacklistTextFrom(std::string_view fileContents);

// The file written when none exists: four comment lines, an empty line and one example ID
// with a comment, each line ended by CR LF.
extern const std::string_view DefaultBlacklistText;

enum class BlacklistFileState { Existed, Created, Failed };
// Writes DefaultBlacklistText to path unless something already exists there.
BlacklistFileState ensureBlacklistFile(const std::string& path);

} // namespace rizuzez
