// The QPainter canvas: pixel-exact edge rules and the rendered radar plot.
// SPDX-License-Identifier: MIT
#include "display/qt/qpaintercanvas.h"
#include "display/radarplot.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

using namespace rizuzez;

namespace {

// Ink is pure red; InkPixel is the same colour in the image's own pixel form, so painted pixels
// can be compared directly.
constexpr Rgb Ink{255, 0, 0};
const QRgb Paper = qRgb(0, 0, 0);
const QRgb InkPixel = qRgb(255, 0, 0);

using Pixels = std::set<std::pair<int, int>>;

// Collects every pixel exactly equal to InkPixel; the set keeps them ordered by column and then
// row, without duplicates.
Pixels inked(const QImage& img) {
    Pixels out;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (img.pixel(x, y) == InkPixel) {
                out.emplace(x, y);
            }
        }
    }
    return out;
}

struct Bounds {
    // Every edge belongs to the box, and the defaulted equality lets EXPECT_EQ compare whole
    // boxes.
    int left, top, right, bottom; // inclusive
    bool operator==(const Bounds&) const = default;
};

Bounds bounds(const Pixels& px) {
    // The box starts inside out at plus and minus 2^30, so the first pixel sets all four edges; an
    // empty set returns it unchanged.
    Bounds b{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    for (auto [x, y] : px) {
        b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
    }
    return b;
}

// Each case draws on a fresh canvas, then its pixels are checked against the box and the spot
// lists.
struct EdgeCase {
    const char* name;
    std::function<void(Canvas&)> draw;
    Bounds expected; // bounding box of the painted pixels, inclusive
    std::vector<std::pair<int, int>> painted;
    std::vector<std::pair<int, int>> unpainted;
};

TEST(QPainterCanvas, EdgeRules) {
    const EdgeCase cases[] = {
        {"fillrect_excludes_right_and_bottom",
         [](Canvas& c) {
             c.setBrushStyle(BrushStyle::Solid);
             c.setBrushColor(Ink);
             // FillRect(2, 3, 7, 9) covers columns 2 to 6 and rows 3 to 8: the right and bottom
             // edges are left out.
             c.FillRect(2, 3, 7, 9);
         },
         {2, 3, 6, 8},
         {{2, 3}, {6, 8}},
         {{7, 8}, {6, 9}}},
        {"ellipse_outline_inside_box",
         [](Canvas& c) {
             c.setPenColor(Ink);
             c.setBrushStyle(BrushStyle::Clear);
             // The box 1, 2, 11, 14 gives pixels within 1..10 and 2..13; a clear brush leaves the
             // centre (5, 7) unpainted.
             c.Ellipse(1, 2, 11, 14);
         },
         {1, 2, 10, 13},
         {},
         {{5, 7}}},
        {"ellipse_solid_brush_fills",
         [](Canvas& c) {
             c.setPenColor(Ink);
             c.setBrushColor(Ink);
             c.setBrushStyle(BrushStyle::Solid);
             c.Ellipse(1, 2, 11, 14);
         },
         {1, 2, 10, 13},
         {{5, 7}},
         {}},
        {"lineto_excludes_end_point",
         [](Canvas& c) {
             c.setPenColor(Ink);
             c.MoveTo(1, 1);
             // From (1, 1) to (6, 6) paints the diagonal up to (5, 5) but not the end point
             // itself.
             c.LineTo(6, 6);
         },
         {1, 1, 5, 5},
         {{1, 1}, {3, 3}},
         {{6, 6}}},
        {"vertical_line_upwards",
         [](Canvas& c) {
             c.setPenColor(Ink);
             c.MoveTo(3, 10);
             // Drawn upwards, the line still drops only its end: rows 10 down to 6 are painted,
             // row 5 is not.
             c.LineTo(3, 5);
         },
         {3, 6, 3, 10},
         {{3, 10}},
         {{3, 5}}},
        {"polyline_joins_without_gaps",
         [](Canvas& c) {
             c.setPenColor(Ink);
             c.MoveTo(2, 2);
             c.LineTo(10, 2);
             c.LineTo(10, 10);
             // Each segment drops its end, but the next one starts there, so the corners are
             // painted; the last segment ends on the first one's start.
             c.LineTo(2, 2);
         },
         {2, 2, 10, 10},
         {{10, 2}, {10, 10}, {6, 6}, {2, 2}},
         {}},
        {"clipped_far_outside",
         [](Canvas& c) {
             c.setPenColor(Ink);
             c.MoveTo(5, 5);
             c.LineTo(5 + (1 << 20), 5);
         },
         {5, 5, 15, 5},
         {},
         {}},
    };
    for (const EdgeCase& c : cases) {
        // The canvas lives in an inner scope, so it is closed before the image is read.
        QImage img = makePlotImage(16, 16);
        {
            QPainterCanvas canvas(img);
            c.draw(canvas);
        }
        const Pixels px = inked(img);
        EXPECT_EQ(bounds(px), c.expected) << c.name;
        for (const auto& p : c.painted) {
            EXPECT_TRUE(px.count(p)) << c.name << " (" << p.first << "," << p.second << ")";
        }
        for (const auto& p : c.unpainted) {
            EXPECT_FALSE(px.count(p)) << c.name << " (" << p.first << "," << p.second << ")";
        }
    }
}

TEST(QPainterCanvas, ZeroLengthLinePaintsNothing) {
    QImage img = makePlotImage(8, 8);
    {
        QPainterCanvas canvas(img);
        canvas.setPenColor(Ink);
        canvas.MoveTo(3, 3);
        // A line with no length paints nothing, not even its start point.
        canvas.LineTo(3, 3);
    }
    EXPECT_TRUE(inked(img).empty());
    EXPECT_EQ(img.pixel(3, 3), Paper);
}

QRgb rgbOf(Rgb c) {
    return qRgb(c.r, c.g, c.b);
}

TEST(QPainterCanvas, LineEndKeepsWhatWasThere) {
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        QImage img(8, 8, format);
        img.fill(Qt::transparent);
        {
            QPainterCanvas canvas(img);
            canvas.setBrushColor(Ink);
            // With right and bottom left out, this paints the single pixel (6, 6).
            canvas.FillRect(6, 6, 7, 7);
            canvas.setPenColor({0, 0, 255});
            canvas.MoveTo(1, 2);
            canvas.LineTo(6, 2);
            canvas.LineTo(6, 6);
            canvas.LineTo(1, 6);
        }
        const QRgb blue = qRgb(0, 0, 255);
        EXPECT_EQ(img.pixel(5, 2), blue) << format;
        EXPECT_EQ(img.pixel(6, 2), blue) << format; // the next line's start
        EXPECT_EQ(img.pixel(6, 5), blue) << format;
        EXPECT_EQ(img.pixel(6, 6), blue) << format; // painted red, then by the third line
        EXPECT_EQ(img.pixel(2, 6), blue) << format;
        const QRgb untouched = format == QImage::Format_RGB32 ? qRgb(0, 0, 0) : qRgba(0, 0, 0, 0);
        EXPECT_EQ(img.pixel(1, 6), untouched) << format; // end point of the last line
    }
}

TEST(QPainterCanvas, LineEndingOnPaintKeepsIt) {
    QImage img = makePlotImage(8, 8);
    {
        QPainterCanvas canvas(img);
        canvas.setBrushColor(Ink);
        canvas.FillRect(6, 2, 7, 3);
        canvas.setPenColor({0, 0, 255});
        canvas.MoveTo(1, 2);
        // The line ends on the red pixel, and because the end point is not drawn, the pixel stays
        // red.
        canvas.LineTo(6, 2);
    }
    EXPECT_EQ(img.pixel(5, 2), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(6, 2), InkPixel);
}

TEST(QPainterCanvas, RenderedRadarPlot) {
    PlotTable t{};
    t[1][60].distance = 100.0; // P = 240: vertex (122, 71)
    QImage img = makePlotImage(PlotWidth, PlotHeight);
    {
        QPainterCanvas canvas(img);
        drawRadarPlot(canvas, t, 240, 1);
    }
    const QRgb green = rgbOf(PlotBackground), grey = rgbOf(PlotGrid), lime = rgbOf(PlotBandOutline);
    EXPECT_EQ(img.pixel(5, 40), green);
    EXPECT_EQ(img.pixel(170, 40), green);
    // Column 89 above the centre crosses the tops of rings 1 to 4 (radii 22, 45, 68, 90) and
    // no cross line.
    std::vector<int> greyRows;
    // Only rows above the centre row are scanned, so the horizontal cross line through the centre
    // is never met.
    for (int y = 0; y < 89; ++y) {
        const QRgb p = img.pixel(89, y);
        EXPECT_TRUE(p == grey || p == green) << y;
        if (p == grey) {
            greyRows.push_back(y);
        }
    }
    // With the centre at row 90, the ring tops lie at 90 - 90 = 0, 90 - 68 = 22, 90 - 45 = 45 and
    // 90 - 22 = 68.
    EXPECT_EQ(greyRows, (std::vector<int>{0, 22, 45, 68}));
    // Cross lines reach the picture's corners and edges.
    EXPECT_EQ(img.pixel(0, 0), grey);
    EXPECT_EQ(img.pixel(179, 179), grey);
    EXPECT_EQ(img.pixel(1, 179), grey);
    EXPECT_EQ(img.pixel(0, 90), grey);
    EXPECT_EQ(img.pixel(90, 179), grey);
    // The outline: a spike from the centre to the one vertex and back.
    Bounds lb{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    for (int y = 0; y < PlotHeight; ++y) {
        for (int x = 0; x < PlotWidth; ++x) {
            if (img.pixel(x, y) == lime) {
                lb = {std::min(lb.left, x), std::min(lb.top, y), std::max(lb.right, x),
                      std::max(lb.bottom, y)};
            }
        }
    }
    // The spike runs from the centre (90, 90) to (122, 71), so its lime pixels span columns 90 to
    // 122 and rows 71 to 90.
    EXPECT_EQ(lb, (Bounds{90, 71, 122, 90}));
    EXPECT_EQ(img.pixel(122, 71), lime);
    EXPECT_EQ(img.pixel(90, 90), lime);
}

TEST(QPainterCanvas, AllBandsOutlineIsYellow) {
    PlotTable t{};
    for (int b = 0; b < BearingCount; ++b) {
        t[3][b].distance = 120.0; // ring of radius 45 at P = 240
    }
    QImage img = makePlotImage(PlotWidth, PlotHeight);
    {
        QPainterCanvas canvas(img);
        drawRadarPlot(canvas, t, 240, SelectorAllBands);
    }
    // A ring of radius 45 around (90, 90) passes through (90, 45) at the top and (90, 135) at the
    // bottom.
    EXPECT_EQ(img.pixel(90, 45), rgbOf(PlotAllOutline));
    EXPECT_EQ(img.pixel(90, 135), rgbOf(PlotAllOutline));
}

} // namespace
