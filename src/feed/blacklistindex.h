// The blacklist as the decoder asks it: does a Mode-S ID occur anywhere in the blacklist text?
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rizuzez {

// Answers contains(id) exactly as text.find(id) != npos would, at a cost that does not grow
// with the text for six-character IDs (every real Mode-S ID): every six-byte window of a text
// of IndexedFrom bytes or more is kept, hashed, in a table split into buckets, so a question
// costs one short binary search within a bucket. IDs of other lengths, IDs holding a comma or
// a line break (which the windows leave out, as no field of a line can hold them), and every
// ID asked of a shorter text are searched for in the text itself.
//
// Memory: the text, 4 bytes per window, and a bucket table of at most half a byte per window
// but never less than 256 kB: under 5.5 times the text's size plus 256 kB (some 22 MB for a
// 4 MB text), and no more while it is built. Copies share the text and the table (a replay
// in pieces gives each piece a copy).
class BlacklistIndex {
public:
    // Texts shorter than this are searched: a table would cost more than it saves.
    static constexpr std::size_t IndexedFrom = 256;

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
    const std::string& text() const;
    bool contains(std::string_view id) const;

    friend bool operator==(const BlacklistIndex& a, std::string_view b) { return a.text() == b; }

private:
    struct Table;
    std::shared_ptr<const Table> m_table; // null for the empty text
};

} // namespace rizuzez
