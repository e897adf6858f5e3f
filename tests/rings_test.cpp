// SPDX-License-Identifier: MIT
// Polygons of map rings: loops where a ring comes back to a vertex, spikes without area left
// out, clockwise loops as holes, areas cut at the 180th meridian.
#include "maps/rings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rizuzez;

TEST(PolygonsOf, LoopsSpikesHolesAndTheAntimeridian) {
    struct Case {
        const char* name;
        Ring closedRing;
        std::vector<std::size_t> ringsPerPolygon; // outer ring and holes of each polygon
    };
    const Case cases[] = {
        {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, {1}},
        {"repeated_neighbours_dropped", {{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, {1}},
        {"spike_out_and_back", {{0, 0}, {4, 0}, {6, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, {1}},
        {"two_areas_meeting_at_the_station",
         {{0, 0}, {2, -1}, {2, 1}, {0, 0}, {-2, 1}, {-2, -1}, {0, 0}},
         {1, 1}},
        {"clockwise_loop_inside_is_a_hole",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 2}, {2, 1}, {0, 0}},
         {2}},
        {"across_the_180th_meridian",
         {{179, -1}, {181, -1}, {181, 1}, {179, 1}, {179, -1}},
         {1, 1}},
        {"no_area", {{0, 0}, {1, 1}, {2, 2}, {0, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Polygon> polygons = polygonsOf(c.closedRing);
        ASSERT_EQ(polygons.size(), c.ringsPerPolygon.size());
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            ASSERT_EQ(polygons[i].size(), c.ringsPerPolygon[i]);
            for (std::size_t r = 0; r < polygons[i].size(); ++r) {
                const Ring& ring = polygons[i][r];
                ASSERT_GE(ring.size(), 4u);
                EXPECT_EQ(ring.front(), ring.back());
                EXPECT_FALSE(hasRepeats(Ring(ring.begin(), ring.end() - 1)));
                EXPECT_TRUE(withinWorld(ring));
                // Outer rings counter-clockwise, holes clockwise.
                EXPECT_EQ(doubleArea(Ring(ring.begin(), ring.end() - 1)) > 0.0, r == 0);
            }
        }
    }
}
