// Two coverages on one radar plot (gains and losses shaded, a legend) and the theoretical-range
// ring in the plot's polar frame.
// SPDX-License-Identifier: MIT
#pragma once

#include "display/canvas.h"
#include "maps/horizon.h"

#include <string>
#include <vector>

namespace rizuzez {

inline constexpr Rgb CompareOutlineA{255, 160, 0};   // orange: the earlier plot
inline constexpr Rgb CompareOutlineB{255, 255, 255}; // white: the later plot
inline constexpr Rgb CompareGain{64, 160, 255};      // blue: B reaches further
inline constexpr Rgb CompareLoss{230, 40, 40};       // red: A reached further
inline constexpr Rgb CompareLegendBackground{32, 32, 32};

// The theoretical range is drawn dashed in the colour of the band's outline: lime for one
// band, yellow for all bands.
Rgb horizonColour(int selector);

// Draws the ring (projected points, closed) as a dashed line on a square plot of side `size`
// pixels whose edge is `range` NM from the centre, as the radar plot maps distances: a point
// maps to centre + round(offset / (2 range) * size). Points beyond 2^20 pixels are pulled in
// along their bearing.
void drawHorizonRing(Canvas& canvas, const std::vector<PolarPoint>& ring, int range, int size,
                     Rgb colour);

// A line of legend text for the toolkit to write: its top-left corner and colour.
struct LegendLabel {
    int x = 0, y = 0;
    Rgb colour;
    std::string text;
};

// Height (pixels) of the legend strip under the comparison plot.
inline constexpr int CompareLegendHeight = 48;

// The comparison picture, size x (size + CompareLegendHeight) pixels: the radar plot's
// background, rings (every 60 NM) and cross lines scaled to `size`, the area between the two
// outlines hatched blue where B reaches further and red where A did, both outlines on top
// (A orange, B white), the ring when given, then the legend's colour swatches. Returns the
// legend's texts, which the canvas cannot write.
std::vector<LegendLabel> drawComparisonPlot(Canvas& canvas, const BearingRanges& a,
                                            const BearingRanges& b, int range, int size,
                                            const std::vector<PolarPoint>* horizon,
                                            Rgb horizonColour, const std::string& nameA,
                                            const std::string& nameB);

} // namespace rizuzez
