// Exact distances and courses kept by position, so that a point seen again costs a look-up.
// SPDX-License-Identifier: MIT
#pragma once

#include "geodesy/trigo.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace rizuzez {

// A direct-mapped table of HomeTrig results keyed by the bits of the position: an aircraft
// that repeats its position, or a recording replayed twice, finds the value computed the
// first time (the same function of the same doubles, so the same bits). Valid for one
// station: clear it when the station moves.
class ExactMemo {
public:
    void clear() { m_entries.clear(); }

    // HomeTrig::distCourseTo(lat, lon) with the course always computed.
    DistCourse get(const HomeTrig& home, double lat, double lon) {
        if (m_entries.empty()) {
            m_entries.resize(Size);
        }
        const std::uint64_t a = std::bit_cast<std::uint64_t>(lat);
        const std::uint64_t b = std::bit_cast<std::uint64_t>(lon);
        // The top Bits bits of the 64-bit hash: an index below Size on 32-bit boards too.
        Entry& e = m_entries[static_cast<std::size_t>(
            ((a * 0x9E3779B97F4A7C15u) ^ (b * 0xC2B2AE3D27D4EB4Fu)) >> (64 - Bits))];
        if (!e.used || e.lat != a || e.lon != b) {
            e = Entry{a, b, home.distCourseTo(lat, lon), true};
        }
        return e.result;
    }

private:
    static constexpr int Bits = 12;
    static constexpr std::size_t Size = std::size_t{1} << Bits; // 160 KB
    struct Entry {
        std::uint64_t lat = 0, lon = 0;
        DistCourse result;
        bool used = false;
    };
    std::vector<Entry> m_entries;
};

} // namespace rizuzez
