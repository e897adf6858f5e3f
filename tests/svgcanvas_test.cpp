// The SVG canvas draws what the radar plot asks of the canvas, element for element.
// SPDX-License-Identifier: MIT
#include "display/radarplot.h"
#include "display/svgcanvas.h"
#include "support/recordingcanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

using namespace rizuzez;
using rizuzez::testing::RecordingCanvas;

namespace {

// One drawn element in canvas terms: a filled box, an ellipse box, or a pen's run of points.
struct Element {
    // One of "box", "ellipse" or "path", written the same way by parseSvg and by expectedElements
    // so that the two lists compare element for element.
    std::string kind;
    std::vector<int> numbers; // box l, t, r, b; or path points x0, y0, x1, y1, ...
    // Colours are "#rrggbb" in lower case or "none"; a box carries an empty stroke and a path the
    // fill "none".
    std::string fill, stroke;
    // The defaulted comparison lets ASSERT_EQ compare whole vectors of elements.
    bool operator==(const Element&) const = default;
};

// googletest calls this to print an Element when a comparison fails, so a mismatch shows kind,
// colours and numbers rather than raw bytes.
void PrintTo(const Element& e, std::ostream* os) {
    *os << e.kind << " fill " << e.fill << " stroke " << e.stroke << ":";
    for (int n : e.numbers) {
        *os << " " << n;
    }
}

// Back from the document to canvas terms: pixel centres (v.5) to pixels, ellipse radii
// through the edge pixels' centres to the box that stops short of its right and bottom edge.
std::vector<Element> parseSvg(const std::string& svg) {
    // A box is an integer origin and size with a six-digit lower-case colour; only exactly this
    // attribute order and spacing is accepted.
    static const std::regex rect(
        R"re(<rect x="(-?\d+)" y="(-?\d+)" width="(\d+)" height="(\d+)" fill="(#[0-9a-f]{6})"/>)re");
    // Centre and radii may carry decimals, since an ellipse through pixel centres can have a
    // half-pixel centre or radius.
    static const std::regex ellipse(
        R"re(<ellipse cx="(-?[\d.]+)" cy="(-?[\d.]+)" rx="([\d.]+)" ry="([\d.]+)" fill="([^"]+)" stroke="(#[0-9a-f]{6})"/>)re");
    static const std::regex path(R"re(<path d="([^"]+)" fill="none" stroke="(#[0-9a-f]{6})"/>)re");
    // Each M or L point ends in ".5"; only the digits before it are captured and taken as the
    // pixel.
    static const std::regex point(R"re([ML](-?\d+)\.5 (-?\d+)\.5)re");
    std::vector<Element> out;
    std::smatch m;
    // Reads the document one line at a time; each element has to stand on a line of its own for
    // the patterns to match.
    std::size_t lineStart = 0;
    while (lineStart < svg.size()) {
        const std::size_t end = svg.find('\n', lineStart);
        const std::string line = svg.substr(lineStart, end - lineStart);
        lineStart = end + 1;
        if (std::regex_match(line, m, rect)) {
            const int l = std::stoi(m[1]), t = std::stoi(m[2]);
            // Width and height turn back into the right and bottom edges: x 4 with width 6 gives
            // right 10.
            out.push_back({"box", {l, t, l + std::stoi(m[3]), t + std::stoi(m[4])}, m[5], ""});
        } else if (std::regex_match(line, m, ellipse)) {
            // Radii run between edge pixel centres, so half a pixel more on each side gives the
            // box. Box 3, 5, 9, 9 covers pixels 3 to 8 and 5 to 8: cx 6, rx 2.5, cy 7, ry 1.5;
            // then 6 - 2.5 - 0.5 = 3 and 6 + 2.5 + 0.5 = 9, and 7 - 1.5 - 0.5 = 5 and 7 + 1.5 +
            // 0.5 = 9. lround absorbs printed decimals.
            const double cx = std::stod(m[1]), cy = std::stod(m[2]);
            const double rx = std::stod(m[3]), ry = std::stod(m[4]);
            out.push_back({"ellipse",
                           {int(std::lround(cx - rx - 0.5)), int(std::lround(cy - ry - 0.5)),
                            int(std::lround(cx + rx + 0.5)), int(std::lround(cy + ry + 0.5))},
                           m[5],
                           m[6]});
        } else if (std::regex_match(line, m, path)) {
            Element e{"path", {}, "none", m[2]};
            const std::string d = m[1];
            for (auto it = std::sregex_iterator(d.begin(), d.end(), point);
                 it != std::sregex_iterator(); ++it) {
                e.numbers.push_back(std::stoi((*it)[1]));
                e.numbers.push_back(std::stoi((*it)[2]));
            }
            out.push_back(e);
        } else {
            // Any other line must be the opening svg tag or the closing one; an unknown element
            // fails the test and shows the line.
            EXPECT_TRUE(line.starts_with("<svg ") || line == "</svg>") << line;
        }
    }
    return out;
}

// What the recorded calls ask for, by the canvas contract.
std::vector<Element> expectedElements(const RecordingCanvas& c) {
    using K = RecordingCanvas::Kind;
    std::vector<Element> out;
    // The starting state the canvas contract gives: a black pen, a solid white brush and the
    // current point at 0, 0.
    Rgb pen{}, brush{255, 255, 255};
    BrushStyle style = BrushStyle::Solid;
    int x = 0, y = 0;
    // The path that further lines extend. Every push_back into `out` comes just after run is
    // cleared or is the one that sets it, so this pointer never refers to an element a
    // reallocation has moved.
    Element* run = nullptr;
    for (const RecordingCanvas::Op& op : c.ops) {
        switch (op.kind) {
        case K::Pen:
            // Only a different colour ends the run: setting the pen to the colour it already has
            // lets the next line continue the same path.
            if (op.colour != pen) {
                run = nullptr;
            }
            pen = op.colour;
            break;
        // A brush change leaves an open path going; it only affects later fills and ellipses.
        case K::Brush:
            brush = op.colour;
            break;
        case K::Style:
            style = op.style;
            break;
        case K::Fill:
            // A fill ends the run even when the brush is clear and nothing is drawn.
            run = nullptr;
            if (style == BrushStyle::Solid) {
                out.push_back({"box", {op.a, op.b, op.c, op.d}, svgColour(brush), ""});
            }
            break;
        case K::Ellipse:
            run = nullptr;
            // The ellipse is filled with the brush only while the brush is solid, and is always
            // outlined with the pen.
            out.push_back({"ellipse",
                           {op.a, op.b, op.c, op.d},
                           style == BrushStyle::Solid ? svgColour(brush) : "none",
                           svgColour(pen)});
            break;
        case K::Move:
            run = nullptr;
            x = op.a;
            y = op.b;
            break;
        case K::Line:
            // The first line after any break opens a new path at the current point: MoveTo(1, 1)
            // then LineTo(5, 1) gives the path 1, 1, 5, 1.
            if (!run) {
                out.push_back({"path", {x, y}, "none", svgColour(pen)});
                run = &out.back();
            }
            run->numbers.push_back(op.a);
            run->numbers.push_back(op.b);
            // The current point follows each line's end, so a path opened after a pen change
            // starts where the last line stopped.
            x = op.a;
            y = op.b;
            break;
        }
    }
    return out;
}

// A fixed seed gives the same table on every run. About one cell in four is left at zero; the rest
// are uniform below reachNm.
PlotTable randomPlot(unsigned seed, double reachNm) {
    PlotTable t{};
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(0.0, reachNm);
    for (auto& band : t) {
        for (PlotCell& p : band) {
            p.distance = gen() % 4 == 0 ? 0.0 : dist(gen);
        }
    }
    return t;
}

TEST(SvgCanvas, RadarPlotElementsAreTheCoreDrawingsCalls) {
    // Cells no sound plot holds (NaN, infinity, negative and huge distances) must still leave the
    // SVG and the recorded calls in agreement.
    PlotTable hostile = randomPlot(3, 200.0);
    hostile[0][10].distance = std::numeric_limits<double>::quiet_NaN();
    hostile[1][20].distance = std::numeric_limits<double>::infinity();
    hostile[2][30].distance = -5.0;
    hostile[3][40].distance = 1e300;
    const struct {
        const char* name;
        PlotTable plot;
    } plots[] = {{"empty", PlotTable{}},
                 {"station", randomPlot(1, 250.0)},
                 {"beyond the picture", randomPlot(2, 2000.0)},
                 {"unsound cells", hostile}};
    for (const auto& p : plots) {
        for (const int range : {60, 137, 300, 360}) {
            // The selector runs from 0 up to and including SelectorAllBands.
            for (int selector = 0; selector <= SelectorAllBands; ++selector) {
                SCOPED_TRACE(std::string(p.name) + " range " + std::to_string(range) +
                             " selector " + std::to_string(selector));
                RecordingCanvas recorded;
                // The same plot is drawn twice, once into the recording canvas and once into the
                // SVG document, and the two outputs are then compared.
                drawRadarPlot(recorded, p.plot, range, selector);
                const std::vector<Element> drawn = parseSvg(radarPlotSvg(p.plot, range, selector));
                ASSERT_EQ(drawn, expectedElements(recorded));
                // The count holds for every plot, even an empty one or one with unsound cells, so
                // cell values never change how many elements are drawn.
                ASSERT_EQ(drawn.size(),
                          1u + PlotRingCount + 4u + 1u); // fill, rings, cross, outline
            }
        }
    }
}

TEST(SvgCanvas, OtherCallsFollowTheContract) {
    struct Case {
        const char* name;
        void (*draw)(Canvas&);
        std::vector<Element> expected;
    };
    const Case cases[] = {
        {"reversed boxes are normalised",
         [](Canvas& c) {
             c.setBrushColor({1, 2, 3});
             // Corners given the wrong way round come back ordered: 10, 20, 4, 6 becomes the box
             // 4, 6, 10, 20.
             c.FillRect(10, 20, 4, 6);
             c.Ellipse(9, 9, 3, 5);
         },
         {{"box", {4, 6, 10, 20}, "#010203", ""}, {"ellipse", {3, 5, 9, 9}, "#010203", "#000000"}}},
        {"empty boxes and a clear brush draw nothing",
         [](Canvas& c) {
             // Zero width here and zero height for the ellipse: neither appears in the document.
             c.FillRect(5, 5, 5, 9);
             c.Ellipse(1, 1, 8, 1);
             c.setBrushStyle(BrushStyle::Clear);
             c.FillRect(0, 0, 9, 9);
         },
         {}},
        {"a pen change starts a new run at the current point",
         [](Canvas& c) {
             c.MoveTo(1, 1);
             c.LineTo(5, 1);
             // The new colour opens a second path at 5, 1; setting the same red again extends that
             // path to -3, 5, which lies outside the 20 by 20 canvas.
             c.setPenColor({255, 0, 0});
             c.LineTo(5, 5);
             c.setPenColor({255, 0, 0});
             c.LineTo(-3, 5);
         },
         {{"path", {1, 1, 5, 1}, "none", "#000000"},
          {"path", {5, 1, 5, 5, -3, 5}, "none", "#ff0000"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SvgCanvas canvas(20, 20);
        k.draw(canvas);
        EXPECT_EQ(parseSvg(canvas.document()), k.expected);
    }
}

} // namespace
