// Comparison picture and theoretical-range ring on the Canvas seam.
// SPDX-License-Identifier: MIT
#include "display/comparisonplot.h"

#include "display/radarplot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rizuzez {
namespace {

// Caps a point's offset from the centre at 2^20 pixels; points farther out are pulled in to that
// distance.
constexpr double MaxOffsetPixels = 1 << 20;
constexpr double Rad = std::numbers::pi / 180.0;

// Maps nautical miles to pixels: size pixels span 2 × range NM, so range NM reaches from the
// centre to the edge. With range 200 and size 400, one NM is one pixel.
struct Frame {
    int range, size;
    int cx() const { return size / 2; }
    int cy() const { return size / 2; }
    // Pixel of a point at dist NM on a course in degrees (any real course).
    std::pair<int, int> pixel(double course, double dist) const {
        // maxDist is the distance that maps to MaxOffsetPixels. NaN, infinite, zero and negative
        // distances are placed at the centre.
        const double maxDist = MaxOffsetPixels * 2.0 * range / size;
        const double d = std::min(std::isfinite(dist) && dist > 0.0 ? dist : 0.0, maxDist);
        const double east = std::sin(course * Rad) * d, north = std::cos(course * Rad) * d;
        // North is up, so the north offset is subtracted from the centre row, because y grows
        // downward.
        return {cx() + nearestPixel(east / (2.0 * range) * size),
                cy() - nearestPixel(north / (2.0 * range) * size)};
    }
};

// Distance along the ray at `deg` degrees past bearing i to the straight edge between the
// vertices of bearings i and i + 1 (r1, r2 NM): the outline as the plot draws it.
double edgeRange(double r1, double r2, double deg) {
    // A deg of 0 or less is exactly the vertex of bearing i.
    if (deg <= 0.0) {
        return r1;
    }
    if (r1 <= 0.0 || r2 <= 0.0) {
        return 0.0; // the edge runs through the station
    }
    // Bearings are one degree apart, so deg runs from 0 to 1, and the law of sines gives the point
    // on the chord between (0°, r1) and (1°, r2). deg 1 gives r2, and r1 = r2 = 100 at deg 0.5
    // gives 100 × cos 0.5° ≈ 99.996.
    return r1 * r2 * std::sin(Rad) / (r1 * std::sin(deg * Rad) + r2 * std::sin((1.0 - deg) * Rad));
}

void drawGrid(Canvas& canvas, const Frame& f) {
    canvas.setBrushStyle(BrushStyle::Solid);
    canvas.setBrushColor(PlotBackground);
    canvas.FillRect(0, 0, f.size, f.size);
    canvas.setPenColor(PlotGrid);
    canvas.setBrushStyle(BrushStyle::Clear);
    // Draws a ring every PlotRangeStep NM at radius nm × size / (2 × range) pixels, stopping once
    // a ring is wider than the picture. The clear brush keeps each ring from covering the rings
    // inside it.
    for (int nm = PlotRangeStep; nm <= PlotRangeMax * 2; nm += PlotRangeStep) {
        const int r = nearestPixel(static_cast<double>(nm) * f.size / (2.0 * f.range));
        if (r > f.size) {
            break;
        }
        canvas.Ellipse(f.cx() - r, f.cy() - r, f.cx() + r, f.cy() + r);
    }
    // Draws the two diagonals, then the horizontal and vertical axes through the centre.
    canvas.MoveTo(0, 0);
    canvas.LineTo(f.size, f.size);
    canvas.MoveTo(0, f.size);
    canvas.LineTo(f.size, 0);
    canvas.MoveTo(0, f.cy());
    canvas.LineTo(f.size, f.cy());
    canvas.MoveTo(f.cx(), 0);
    canvas.LineTo(f.cx(), f.size);
}

void drawOutline(Canvas& canvas, const Frame& f, const BearingRanges& r, Rgb colour) {
    canvas.setPenColor(colour);
    const auto [x0, y0] = f.pixel(0, r[0]);
    canvas.MoveTo(x0, y0);
    // Runs up to BearingCount so the last stroke returns to bearing 0 and closes the outline; each
    // bearing index is used as a course in degrees.
    for (int i = 1; i <= BearingCount; ++i) {
        const auto [x, y] = f.pixel(i % BearingCount, r[i % BearingCount]);
        canvas.LineTo(x, y);
    }
}

// Radial strokes between the two outlines, a few per pixel of the rim.
void hatchDifference(Canvas& canvas, const Frame& f, const BearingRanges& a,
                     const BearingRanges& b) {
    // Uses at least four strokes per degree, more on larger pictures: size 900 gives 20.
    const int perDegree = std::max(4, f.size / 45);
    for (int i = 0; i < BearingCount; ++i) {
        const int next = (i + 1) % BearingCount;
        for (int k = 0; k < perDegree; ++k) {
            const double deg = static_cast<double>(k) / perDegree;
            const double ra = edgeRange(a[i], a[next], deg);
            const double rb = edgeRange(b[i], b[next], deg);
            // Nothing is drawn where the outlines meet. Otherwise the stroke runs from the nearer
            // outline to the farther one, in the gain colour when B reaches further.
            if (ra == rb) {
                continue;
            }
            canvas.setPenColor(rb > ra ? CompareGain : CompareLoss);
            const auto [x1, y1] = f.pixel(i + deg, std::min(ra, rb));
            const auto [x2, y2] = f.pixel(i + deg, std::max(ra, rb));
            canvas.MoveTo(x1, y1);
            canvas.LineTo(x2, y2);
        }
    }
}

void swatch(Canvas& canvas, int x, int y, Rgb colour) {
    canvas.setBrushStyle(BrushStyle::Solid);
    canvas.setBrushColor(colour);
    canvas.FillRect(x, y, x + 10, y + 10);
}

} // namespace

Rgb horizonColour(int selector) {
    // Selectors at or above SelectorAllBands get the all-bands outline colour; all others get the
    // band colour.
    return selector >= SelectorAllBands ? PlotAllOutline : PlotBandOutline;
}

void drawHorizonRing(Canvas& canvas, const std::vector<PolarPoint>& ring, int range, int size,
                     Rgb colour) {
    if (ring.size() < 2) {
        return;
    }
    // Both values are floored at 1 so the frame never divides by zero.
    const Frame f{std::max(range, 1), std::max(size, 1)};
    canvas.setPenColor(colour);
    // Dashes of about four pixels with gaps as long, measured along the ring.
    constexpr double Dash = 4.0;
    double travelled = 0.0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const PolarPoint& p = ring[k];
        // The last point joins back to the first, closing the ring.
        const PolarPoint& q = ring[(k + 1) % ring.size()];
        const auto [x1, y1] = f.pixel(p.course, p.dist);
        const auto [x2, y2] = f.pixel(q.course, q.dist);
        const double len = std::hypot(x2 - x1, y2 - y1);
        // Each segment is cut into pieces of at most Dash pixels. A piece is drawn when the
        // distance travelled to its start, divided by Dash, is even; a piece starting 6 px along
        // gives 6 / 4 = 1 and is left blank.
        const int steps = std::max(1, static_cast<int>(std::ceil(len / Dash)));
        // The skipped length still counts toward travelled, so the dashes after it keep in step.
        if (len > 4.0 * f.size) {
            travelled += len; // far outside the picture: nothing to see
            continue;
        }
        for (int s = 0; s < steps; ++s) {
            const double t0 = static_cast<double>(s) / steps,
                         t1 = static_cast<double>(s + 1) / steps;
            if (static_cast<long>((travelled + t0 * len) / Dash) % 2 == 0) {
                canvas.MoveTo(x1 + nearestPixel((x2 - x1) * t0), y1 + nearestPixel((y2 - y1) * t0));
                canvas.LineTo(x1 + nearestPixel((x2 - x1) * t1), y1 + nearestPixel((y2 - y1) * t1));
            }
        }
        travelled += len;
    }
}

std::vector<LegendLabel> drawComparisonPlot(Canvas& canvas, const BearingRanges& a,
                                            const BearingRanges& b, int range, int size,
                                            const std::vector<PolarPoint>* horizon, Rgb ringColour,
                                            const std::string& nameA, const std::string& nameB) {
    // Range is clamped to the plot's limits, and size is kept at least 90 pixels.
    const Frame f{std::clamp(range, PlotRangeMin, PlotRangeMax), std::max(size, 90)};
    drawGrid(canvas, f);
    // Drawing order decides what lies on top: hatching over the grid, then the ring, then outline
    // A, and finally B.
    hatchDifference(canvas, f, a, b);
    if (horizon != nullptr) {
        drawHorizonRing(canvas, *horizon, f.range, f.size, ringColour);
    }
    drawOutline(canvas, f, a, CompareOutlineA);
    drawOutline(canvas, f, b, CompareOutlineB);

    canvas.setBrushStyle(BrushStyle::Solid);
    canvas.setBrushColor(CompareLegendBackground);
    // The legend strip lies below the square picture, so the canvas needs size +
    // CompareLegendHeight rows to show it; anything beyond is clipped.
    canvas.FillRect(0, f.size, f.size, f.size + CompareLegendHeight);
    std::vector<LegendLabel> labels;
    const int half = f.size / 2;
    // Legend rows are 14 pixels apart, and the second column starts at half the width.
    const int row1 = f.size + 6, row2 = f.size + 20, row3 = f.size + 34;
    // Each entry draws a 10-pixel swatch 4 pixels in and returns its text for the caller to draw
    // 18 pixels in, one pixel above the top of the swatch.
    auto entry = [&](int x, int y, Rgb colour, std::string text) {
        swatch(canvas, x + 4, y, colour);
        labels.push_back({x + 18, y - 1, Rgb{230, 230, 230}, std::move(text)});
    };
    entry(0, row1, CompareOutlineA, "A " + nameA);
    entry(0, row2, CompareOutlineB, "B " + nameB);
    entry(0, row3, CompareGain, "gain (B further)");
    entry(half, row3, CompareLoss, "loss (A further)");
    if (horizon != nullptr) {
        entry(half, row2, ringColour, "theoretical range");
    }
    labels.push_back({half + 4, row1 - 1, Rgb{230, 230, 230},
                      "rings every " + std::to_string(PlotRangeStep) + " NM"});
    return labels;
}

} // namespace rizuzez
