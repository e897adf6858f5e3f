// SPDX-License-Identifier: MIT
// Whether a recording handed to the decoder is text at all, judged from its first megabyte.
#pragma once

#include <cstddef>
#include <string_view>

namespace rizuzez {

// Fed the bytes of one input in order. A line looks like text when it is not empty and holds
// only printable ASCII, tabs and a carriage return; an input looks like text when a line of
// its first megabyte does (or a last line without a line break within it). Radio samples, a
// plot file or a compressed capture have no such line there.
class TextSniffer {
public:
    static constexpr std::size_t WindowBytes = 1 << 20;

    void feed(std::string_view bytes);
    // Meant after the last feed(): an empty input counts as text (nothing to warn about).
    bool looksLikeText() const;

private:
    std::size_t m_seen = 0;
    std::size_t m_lineLength = 0;
    bool m_lineClean = true;
    bool m_found = false;
};

} // namespace rizuzez
