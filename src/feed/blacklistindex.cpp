// Index of the six-byte windows of the blacklist text.
// SPDX-License-Identifier: MIT
#include "feed/blacklistindex.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rizuzez {
namespace {

// A bijective mix of the 48-bit window (the final steps of splitmix64): equal hashes mean
// equal windows, and the high bits spread evenly over the buckets even for hexadecimal IDs.
std::uint64_t hashWindow(const char* p) {
    std::uint64_t x = 0;
    std::memcpy(&x, p, 6);
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

bool breaksAField(char c) {
    return c == ',' || c == '\r' || c == '\n';
}

} // namespace

void BlacklistIndex::assign(std::string text) {
    if (text == m_text) {
        return;
    }
    m_text = std::move(text);
    build();
}

void BlacklistIndex::build() {
    m_windows.clear();
    m_windows.shrink_to_fit();
    m_buckets.clear();
    m_shift = 64;
    if (m_text.size() < Window) {
        return;
    }
    // Windows with a comma or a line break can never equal an ID field: left out.
    const std::size_t n = m_text.size() - Window + 1;
    m_windows.reserve(n);
    std::size_t lastBreak = std::string::npos; // the last field-breaking byte seen
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        if (breaksAField(m_text[i])) {
            lastBreak = i;
        }
        if (i + 1 >= Window) {
            const std::size_t start = i + 1 - Window;
            if (lastBreak == std::string::npos || lastBreak < start) {
                m_windows.push_back(hashWindow(m_text.data() + start));
            }
        }
    }
    std::sort(m_windows.begin(), m_windows.end());
    m_windows.erase(std::unique(m_windows.begin(), m_windows.end()), m_windows.end());
    m_windows.shrink_to_fit();

    // About four windows per bucket, from 16 up to 2^22 buckets.
    const int bits = std::clamp(static_cast<int>(std::bit_width(m_windows.size() / 4)), 4, 22);
    m_shift = 64 - bits;
    m_buckets.assign((std::size_t{1} << bits) + 1, 0);
    std::size_t w = 0;
    for (std::size_t b = 0; b + 1 < m_buckets.size(); ++b) {
        m_buckets[b] = static_cast<std::uint32_t>(w);
        while (w < m_windows.size() && (m_windows[w] >> m_shift) == b) {
            ++w;
        }
    }
    m_buckets.back() = static_cast<std::uint32_t>(m_windows.size());
}

bool BlacklistIndex::contains(std::string_view id) const {
    if (m_text.size() < id.size()) {
        return false; // above all the empty blacklist, asked for every position
    }
    if (id.size() != Window || std::any_of(id.begin(), id.end(), breaksAField)) {
        return m_text.find(id) != std::string::npos;
    }
    if (m_windows.empty()) {
        return false;
    }
    const std::uint64_t h = hashWindow(id.data());
    const std::size_t b = static_cast<std::size_t>(h >> m_shift);
    const auto first = m_windows.begin() + m_buckets[b];
    const auto last = m_windows.begin() + m_buckets[b + 1];
    return std::binary_search(first, last, h);
}

} // namespace rizuzez
