// The blacklist as the decoder asks it: does a Mode-S ID occur anywhere in the blacklist text?
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rizuzez {

// Answers contains(id) exactly as text.find(id) != npos would, at a cost that does not grow
// with the text for six-character IDs (every real Mode-S ID): every six-byte window of the
// text is kept, hashed, in a sorted table split into buckets, so a question costs one short
// binary search within a bucket. IDs of other lengths, and IDs holding a comma or a line
// break (which the windows leave out, as no field of a line can hold them), are searched for
// in the text itself. Memory: 8 bytes per distinct window, at most 8 bytes per text byte.
class BlacklistIndex {
public:
    BlacklistIndex() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a blacklist text is assigned as it was
    BlacklistIndex(std::string text) { assign(std::move(text)); }
    BlacklistIndex& operator=(std::string text) {
        assign(std::move(text));
        return *this;
    }

    // Replaces the text; the index is rebuilt only when the text differs from the one held
    // (the blacklist is reloaded every minute and rarely changes).
    void assign(std::string text);
    const std::string& text() const { return m_text; }
    bool contains(std::string_view id) const;

    friend bool operator==(const BlacklistIndex& a, std::string_view b) { return a.m_text == b; }

private:
    static constexpr std::size_t Window = 6;
    void build();

    std::string m_text;
    std::vector<std::uint64_t> m_windows; // hashed windows, sorted, distinct
    std::vector<std::uint32_t> m_buckets; // start of each bucket in m_windows, and the end
    int m_shift = 64;                     // hash >> m_shift is the bucket
};

} // namespace rizuzez
