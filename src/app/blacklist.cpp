// Blacklist loading.
// SPDX-License-Identifier: MIT
#include "app/blacklist.h"

#include "coverage/plotfiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace rizuzez {

const std::string_view DefaultBlacklistText =
    "//Rizuzez Blacklist - just add blacklisted airplane mode-s ids below, one per line\r\n"
    "//comments may be added behind the mode-s id freely (no re-use of mode-s id).\r\n"
    "//use upper or lower case as you like\r\n"
    "//Do not change these first 4 lines\r\n"
    "\r\n"
    "400c7d  //the famous G-STRI, the mother of all spikes\r\n";

BlacklistFileState ensureBlacklistFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        return BlacklistFileState::Existed;
    }
    return writeFileAtomically(path, DefaultBlacklistText) ? BlacklistFileState::Created
                                                           : BlacklistFileState::Failed;
}

std::string blacklistTextFrom(std::string_view contents) {
    // Every line gains at most one byte (a lone CR or LF becomes CR LF; the last line's break
    // may be added): reserved at once, so the text is never copied while it grows.
    std::string out;
    out.reserve(
        contents.size() +
        static_cast<std::size_t>(std::count_if(contents.begin(), contents.end(),
                                               [](char c) { return c == '\r' || c == '\n'; })) +
        2);
    int lineNo = 0;
    std::size_t i = 0;
    while (i < contents.size()) {
        std::size_t end = contents.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            end = contents.size();
        }
        if (lineNo >= 5) {
            for (std::size_t k = i; k < end; ++k) {
                const char c = contents[k];
                out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
            }
            out += "\r\n";
        }
        ++lineNo;
        i = end;
        if (i < contents.size() && contents[i] == '\r') {
            ++i;
            if (i < contents.size() && contents[i] == '\n') {
                ++i;
            }
        } else if (i < contents.size()) {
            ++i;
        }
    }
    return out;
}

std::optional<std::string> loadBlacklist(const std::string& path, std::string* error) {
    const auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    // A folder or device in place of the file is as unreadable as a missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return fail("cannot read the blacklist " + path);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail("cannot read the blacklist " + path);
    }
    // Read at most one piece beyond the bound, whatever the file's size says (it may grow).
    // Room for all of it at once, so that no piece copies what came before.
    char piece[64 * 1024];
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::string contents;
    contents.reserve(ec ? 0
                        : static_cast<std::size_t>(
                              std::min<std::uintmax_t>(size, MaxBlacklistBytes + sizeof piece)));
    while (contents.size() <= MaxBlacklistBytes && in) {
        in.read(piece, sizeof piece);
        contents.append(piece, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        return fail("cannot read the blacklist " + path);
    }
    if (contents.size() > MaxBlacklistBytes) {
        return fail("the blacklist " + path + " is larger than " +
                    std::to_string(MaxBlacklistBytes >> 20) + " MB (" +
                    std::to_string(MaxBlacklistBytes) + " bytes) and is not read");
    }
    return blacklistTextFrom(contents);
}

} // namespace rizuzez
