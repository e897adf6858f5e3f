// Index of the six-byte windows of the blacklist text.
// SPDX-License-Identifier: MIT
#include "feed/blacklistindex.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace rizuzez {
namespace {

constexpr std::size_t Window = 6;
constexpr int HashBits = 8 * Window; // 48
constexpr std::uint64_t HashMask = (std::uint64_t{1} << HashBits) - 1;
// At least this many bucket bits, so that the bits below the bucket fit an entry's 32.
constexpr int MinBucketBits = HashBits - 32;

// A bijective mix of the 48-bit window within 48 bits (xor-shifts and odd multipliers modulo
// 2^48): equal hashes mean equal windows, so the bucket and the 32 bits below it name a window
// exactly, and the high bits spread evenly over the buckets even for hexadecimal IDs.
std::uint64_t hashWindow(const char* p) {
    std::uint64_t x = 0;
    for (std::size_t i = 0; i < Window; ++i) {
        x |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    x ^= x >> 24;
    x = (x * 0xbf58476d1ce5ULL) & HashMask;
    x ^= x >> 23;
    x = (x * 0x94d049bb1331ULL) & HashMask;
    x ^= x >> 25;
    return x;
}

bool breaksAField(char c) {
    return c == ',' || c == '\r' || c == '\n';
}

// Calls f(hash) for every window of the text holding no field-breaking byte.
template <class F> void forEachWindow(const std::string& text, F&& f) {
    std::size_t clearSince = 0; // the first byte after the last field-breaking byte
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (breaksAField(text[i])) {
            clearSince = i + 1;
        } else if (i + 1 >= clearSince + Window) {
            f(hashWindow(text.data() + i + 1 - Window));
        }
    }
}

} // namespace

struct BlacklistIndex::Table {
    explicit Table(std::string t);
    bool contains(std::string_view id) const;

    std::string text;
    // The hashes' low (48 - bucket bits) bits, sorted and distinct within each bucket.
    std::vector<std::uint32_t> entries;
    std::vector<std::uint32_t> buckets; // start of each bucket in entries, and the end
    int shift = HashBits;               // hash >> shift is the bucket; empty: no table
};

BlacklistIndex::Table::Table(std::string t) : text(std::move(t)) {
    if (text.size() < IndexedFrom) {
        return;
    }
    std::size_t windows = 0;
    forEachWindow(text, [&](std::uint64_t) { ++windows; });
    // About sixteen windows per bucket (their entries share a cache line or two), with at
    // least MinBucketBits bits.
    const int bits = std::clamp(static_cast<int>(std::bit_width(windows / 16)), MinBucketBits, 30);
    shift = HashBits - bits;
    const std::uint64_t lowMask = (std::uint64_t{1} << shift) - 1;

    // A counting sort by bucket in place: the counts become each bucket's end, every entry is
    // put in front of its bucket's end, which leaves each bucket's start.
    buckets.assign((std::size_t{1} << bits) + 1, 0);
    forEachWindow(text, [&](std::uint64_t h) { ++buckets[static_cast<std::size_t>(h >> shift)]; });
    std::uint32_t end = 0;
    for (std::uint32_t& b : buckets) {
        end += b;
        b = end;
    }
    entries.resize(windows);
    forEachWindow(text, [&](std::uint64_t h) {
        entries[--buckets[static_cast<std::size_t>(h >> shift)]] =
            static_cast<std::uint32_t>(h & lowMask);
    });

    // Each bucket sorted, its repeats dropped, and moved down over the repeats before it.
    std::uint32_t kept = 0;
    for (std::size_t b = 0; b + 1 < buckets.size(); ++b) {
        const auto first = entries.begin() + buckets[b];
        const auto last = entries.begin() + buckets[b + 1];
        std::sort(first, last);
        const auto unique = std::unique(first, last);
        const auto to = entries.begin() + kept;
        buckets[b] = kept;
        kept += static_cast<std::uint32_t>(unique - first);
        if (to != first) {
            std::copy(first, unique, to);
        }
    }
    buckets.back() = kept;
    entries.resize(kept);
    if (kept < windows / 2) {
        entries.shrink_to_fit(); // a copy, but of at most half the size held
    }
}

bool BlacklistIndex::Table::contains(std::string_view id) const {
    if (text.size() < id.size()) {
        return false;
    }
    if (shift == HashBits || id.size() != Window ||
        std::any_of(id.begin(), id.end(), breaksAField)) {
        return text.find(id) != std::string::npos;
    }
    const std::uint64_t h = hashWindow(id.data());
    const std::size_t b = static_cast<std::size_t>(h >> shift);
    const std::uint64_t lowMask = (std::uint64_t{1} << shift) - 1;
    return std::binary_search(entries.begin() + buckets[b], entries.begin() + buckets[b + 1],
                              static_cast<std::uint32_t>(h & lowMask));
}

void BlacklistIndex::assign(std::string text) {
    if (text == this->text()) {
        return;
    }
    m_table = text.empty() ? nullptr : std::make_shared<const Table>(std::move(text));
}

const std::string& BlacklistIndex::text() const {
    static const std::string Empty;
    return m_table ? m_table->text : Empty;
}

bool BlacklistIndex::contains(std::string_view id) const {
    // The empty blacklist, asked for every position, answers without a look.
    return m_table ? m_table->contains(id) : id.empty();
}

} // namespace rizuzez
