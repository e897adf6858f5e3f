// The ignored-message log kept within a bound: whole lines appended, full files moved aside.
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rizuzez {

// How large the log grows. The defaults keep "rizuzez1.log" within 10 MB and three older
// files beside it ("rizuzez1.log.1" the newest, "rizuzez1.log.3" the oldest): at most 40 MB
// on the card, however long the station runs and however many positions it ignores.
struct LogBound {
    std::uint64_t fileBytes = 10u << 20; // of one file
    int oldFiles = 3;                    // kept beside it; 0 begins the log afresh when full
    bool operator==(const LogBound&) const = default;
};

// Appends `lines` (whole lines, each ending in LF; the last may lack it) to the file at path.
// Before a line that would take a regular file beyond bound.fileBytes, the file becomes
// path.1 (path.1 becomes path.2, and so on; the oldest beyond bound.oldFiles is removed) and a
// new file is begun; a line longer than the bound makes a file of its own. Where the files are
// cut depends only on the lines and on what the file held, not on how the lines were handed
// over: the same lines appended one at a time or all at once leave the same files. Anything
// else at path (a pipe, a terminal) is written to and never moved. False when the file cannot
// be opened or written: the lines not written are lost.
bool appendLogLines(const std::string& path, std::string_view lines, const LogBound& bound);

} // namespace rizuzez
