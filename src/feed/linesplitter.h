// Cuts base-station text that arrives in pieces into lines: one rule for the decoder and for
// the recordings the CLI serves.
// SPDX-License-Identifier: MIT
#pragma once

#include "feed/bytemask.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rizuzez {

// Position of the first CR or LF in [p, end), or end. One pass over the line, sixteen bytes
// at a time where SSE2 is at hand (every x86-64).
inline const char* findLineBreak(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (hits != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(hits));
        }
        p += 16;
    }
#endif
    while (p < end && *p != '\n' && *p != '\r') {
        ++p;
    }
    return p;
}

// A line ends at LF, CR LF or a lone CR; empty lines are skipped (a base-station port never
// sends them). Of a line only its first MaxLine bytes are kept and the rest up to its break
// is dropped: a feed without line breaks cannot take unbounded memory, and a line comes out
// alike wherever the pieces were cut.
class LineSplitter {
public:
    static constexpr std::size_t MaxLine = 4096;

    // Calls emit(line) for every line completed by the piece, without its line break. The view
    // is valid during the call.
    template <typename Emit> void feed(std::string_view piece, Emit&& emit);
    // End of input: what follows the last line break is a complete last line.
    template <typename Emit> void finish(Emit&& emit);
    // A piece dropped unread: the pending text goes with it and, when the piece did not end on
    // a line break, the rest of the line it cut (up to the next break) is skipped too.
    void drop(std::string_view piece) {
        m_pending.clear();
        m_pendingCut = false;
        if (!piece.empty()) {
            m_skipToBreak = piece.back() != '\n' && piece.back() != '\r';
            m_afterCr = piece.back() == '\r';
        }
    }
    // A new stream: nothing of the old one is kept.
    void reset() {
        m_pending.clear();
        m_pendingCut = false;
        m_skipToBreak = false;
        m_afterCr = false;
    }
    // Lines that came out cut to MaxLine bytes.
    std::uint64_t truncatedLines() const { return m_truncated; }

private:
    void appendPending(const char* p, const char* end) {
        const std::size_t room = MaxLine - m_pending.size();
        const std::size_t n = static_cast<std::size_t>(end - p);
        m_pendingCut = m_pendingCut || n > room;
        m_pending.append(p, n < room ? n : room);
    }
    // The position after the break at brk (a CR LF pair counts as one).
    const char* afterBreak(const char* brk, const char* end) {
        if (*brk == '\r') {
            if (brk + 1 == end) {
                m_afterCr = true;
            } else if (brk[1] == '\n') {
                return brk + 2;
            }
        }
        return brk + 1;
    }

    std::string m_pending;
    std::string m_line; // the completed pending line while it is emitted
    bool m_pendingCut = false;
    bool m_skipToBreak = false; // discarding the rest of a line cut by a dropped piece
    bool m_afterCr = false;     // the previous piece ended on CR: an LF now completes the pair
    std::uint64_t m_truncated = 0;
};

template <typename Emit> void LineSplitter::feed(std::string_view piece, Emit&& emit) {
    const char* p = piece.data();
    const char* const end = p + piece.size();
    if (p == end) {
        return;
    }
    if (m_afterCr && *p == '\n') {
        ++p;
    }
    m_afterCr = false;

    // Complete the line that the previous piece left open.
    if (p < end && (!m_pending.empty() || m_skipToBreak)) {
        const char* brk = findLineBreak(p, end);
        if (!m_skipToBreak) {
            appendPending(p, brk);
        }
        if (brk == end) {
            return;
        }
        const bool skipped = m_skipToBreak;
        m_skipToBreak = false;
        // Emitted from a second buffer: both keep their capacity from piece to piece.
        m_line.swap(m_pending);
        m_pending.clear();
        if (!skipped) {
            m_truncated += m_pendingCut;
            m_pendingCut = false;
            emit(std::string_view(m_line));
        }
        p = afterBreak(brk, end);
    }

    // The rest, sixty-four bytes at a time: every line break of a block is found at once, and
    // the lines are the runs between breaks (a CR LF pair leaves an empty run, skipped). The
    // masks of up to 4 KB are made in one go.
    const char* lineStart = p;
    std::uint64_t masks[64];
    while (p < end) {
        const auto whole = static_cast<std::size_t>(end - p) / 64;
        const std::size_t blocks = whole == 0 ? 1 : (whole < 64 ? whole : 64);
        if (whole == 0) {
            masks[0] = byteMask64(p, end, '\n', '\r');
        } else {
            lineBreakMasks(p, blocks, masks);
        }
        for (std::size_t k = 0; k < blocks; ++k) {
            const char* const block = p + 64 * k;
            for (std::uint64_t breaks = masks[k]; breaks != 0; breaks &= breaks - 1) {
                const char* brk = block + __builtin_ctzll(breaks);
                if (brk != lineStart) {
                    std::size_t n = static_cast<std::size_t>(brk - lineStart);
                    if (n > MaxLine) {
                        n = MaxLine;
                        ++m_truncated;
                    }
                    emit(std::string_view(lineStart, n));
                }
                lineStart = brk + 1;
            }
        }
        p = whole == 0 ? end : p + 64 * blocks;
    }
    if (lineStart < end) {
        appendPending(lineStart, end);
    } else {
        m_afterCr = end[-1] == '\r';
    }
}

template <typename Emit> void LineSplitter::finish(Emit&& emit) {
    if (!m_skipToBreak && !m_pending.empty()) {
        m_line.swap(m_pending);
        m_truncated += m_pendingCut;
        reset();
        emit(std::string_view(m_line));
    }
    reset();
}

} // namespace rizuzez
