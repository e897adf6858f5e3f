// The lines of recorded text read one byte at a time: what a line splitter must give.
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace rizuzez::testing {

// The non-empty lines of recorded text, whatever its line breaks (LF, CR LF, lone CR), each
// kept to its first `keep` bytes.
inline std::vector<std::string> recordedLines(const std::string& text,
                                              std::size_t keep = std::string::npos) {
    std::vector<std::string> lines;
    std::string cur;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!cur.empty()) {
                lines.push_back(cur);
            }
            cur.clear();
        } else if (cur.size() < keep) {
            cur += c;
        }
    }
    if (!cur.empty()) {
        lines.push_back(cur);
    }
    return lines;
}

} // namespace rizuzez::testing
