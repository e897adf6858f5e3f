// SPDX-License-Identifier: MIT
// Text check of a recording's first megabyte.
#include "feed/textsniffer.h"

namespace rizuzez {

void TextSniffer::feed(std::string_view bytes) {
    for (const char ch : bytes) {
        // The count spans calls, so bytes after the first WindowBytes and everything after the
        // first clean line are skipped.
        if (m_found || m_seen >= WindowBytes) {
            return;
        }
        ++m_seen;
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            m_found = m_lineClean && m_lineLength > 0;
            m_lineLength = 0;
            m_lineClean = true;
        } else if (c != '\r') {
            m_lineClean = m_lineClean && (c == '\t' || (c >= 0x20 && c < 0x7f));
            ++m_lineLength;
        }
    }
}

bool TextSniffer::looksLikeText() const {
    // A clean, unfinished last line counts as text as well.
    return m_found || m_seen == 0 || (m_lineClean && m_lineLength > 0);
}

} // namespace rizuzez
