// SVG adapter of the Canvas seam.
// SPDX-License-Identifier: MIT
#include "display/svgcanvas.h"

#include "display/comparisonplot.h"
#include "display/radarplot.h"

#include <algorithm>
#include <cstdio>

namespace rizuzez {
namespace {

// A pixel centre: the pixel's integer coordinate plus half a unit.
std::string centre(int v) {
    return std::to_string(v) + ".5";
}

// Half of an integer, exact: "12" or "12.5" (never needs more digits).
std::string half(int v) {
    // Division truncates toward zero, so an odd value gets ".5" added to the whole part: 25 gives
    // "12.5", -25 gives "-12.5".
    const int whole = v / 2;
    if (v % 2 == 0) {
        return std::to_string(whole);
    }
    // Only -1 truncates to a whole part of 0, where the sign would be lost, so it is written out
    // directly.
    if (v < 0 && whole == 0) {
        return "-0.5";
    }
    return std::to_string(whole) + ".5";
}

// Escapes the four characters that would end or confuse element text; an apostrophe passes, since
// the result only goes between tags.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // The cast keeps bytes of 0x80 and up, such as UTF-8 sequences, from reading as negative;
        // they pass unchanged.
        default:
            // Control characters are not allowed in XML 1.0.
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

} // namespace

std::string svgColour(Rgb c) {
    char buf[8];
    // Eight bytes hold '#', six hex digits and the terminator, as long as each channel stays
    // within 0 to 255.
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

SvgCanvas::SvgCanvas(int width, int height) : m_width(width), m_height(height) {}

void SvgCanvas::setPenColor(Rgb c) {
    // Only a change of colour ends the run; setting the same pen again keeps following lines in
    // one <path>.
    if (c != m_pen) {
        closePath();
        m_pen = c;
    }
}

void SvgCanvas::setBrushColor(Rgb c) {
    m_brush = c;
}

void SvgCanvas::setBrushStyle(BrushStyle s) {
    m_brushStyle = s;
}

void SvgCanvas::FillRect(int left, int top, int right, int bottom) {
    const int l = std::min(left, right), r = std::max(left, right);
    const int t = std::min(top, bottom), b = std::max(top, bottom);
    // A box without width or height, or a Clear brush, adds nothing, because the rect has no
    // outline.
    if (r == l || b == t || m_brushStyle == BrushStyle::Clear) {
        return;
    }
    // Closing the open path first keeps the elements in call order, so later shapes paint over
    // earlier lines.
    closePath();
    m_body += "<rect x=\"" + std::to_string(l) + "\" y=\"" + std::to_string(t) + "\" width=\"" +
              std::to_string(r - l) + "\" height=\"" + std::to_string(b - t) + "\" fill=\"" +
              svgColour(m_brush) + "\"/>\n";
}

void SvgCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    const int l = std::min(x1, x2), r = std::max(x1, x2);
    const int t = std::min(y1, y2), b = std::max(y1, y2);
    if (r == l || b == t) {
        return;
    }
    closePath();
    // Edge pixels l .. r-1: their centres lie l + 0.5 .. r - 0.5 apart by r - l - 1.
    m_body += "<ellipse cx=\"" + half(l + r) + "\" cy=\"" + half(t + b) + "\" rx=\"" +
              half(r - l - 1) + "\" ry=\"" + half(b - t - 1) + "\" fill=\"" +
              (m_brushStyle == BrushStyle::Solid ? svgColour(m_brush) : std::string("none")) +
              "\" stroke=\"" + svgColour(m_pen) + "\"/>\n";
}

void SvgCanvas::MoveTo(int x, int y) {
    // A move always ends the current run, so the next LineTo starts a new path here.
    closePath();
    m_x = x;
    m_y = y;
}

void SvgCanvas::LineTo(int x, int y) {
    // The first line of a run writes the "M" from the stored position; later lines only append
    // "L".
    if (m_path.empty()) {
        m_path = "M" + centre(m_x) + " " + centre(m_y);
    }
    m_path += "L" + centre(x) + " " + centre(y);
    m_x = x;
    m_y = y;
}

void SvgCanvas::closePath() {
    if (!m_path.empty()) {
        m_body +=
            "<path d=\"" + m_path + "\" fill=\"none\" stroke=\"" + svgColour(m_pen) + "\"/>\n";
        m_path.clear();
    }
}

void SvgCanvas::text(int x, int y, Rgb colour, const std::string& text) {
    closePath();
    // 11 px type: the first line's top at y means its baseline about 9 px below.
    m_body += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y + 9) + "\" fill=\"" +
              svgColour(colour) + "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"11\">" +
              xmlEscaped(text) + "</text>\n";
}

std::string SvgCanvas::document() {
    // Flushes a trailing run of lines; a second call returns the same text.
    closePath();
    const std::string w = std::to_string(m_width), h = std::to_string(m_height);
    // The viewBox equals the size, giving one unit per pixel, and the root stroke-width applies to
    // every path and ellipse.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
           "\" viewBox=\"0 0 " + w + " " + h + "\" stroke-width=\"1\">\n" + m_body + "</svg>\n";
}

std::string radarPlotSvg(const PlotTable& plot, int range, int selector,
                         const std::vector<PolarPoint>* horizon) {
    SvgCanvas canvas(PlotWidth, PlotHeight);
    drawRadarPlot(canvas, plot, range, selector);
    if (horizon != nullptr) {
        // Range and selector are clamped as drawRadarPlot clamps them, so the ring uses the plot's
        // scale and its outline colour.
        drawHorizonRing(canvas, *horizon, std::clamp(range, PlotRangeMin, PlotRangeMax), PlotWidth,
                        horizonColour(std::clamp(selector, 0, SelectorAllBands)));
    }
    return canvas.document();
}

std::string comparisonPlotSvg(const PlotTable& a, const PlotTable& b, int band, int range, int size,
                              const std::vector<PolarPoint>* horizon, const std::string& nameA,
                              const std::string& nameB) {
    // The legend strip sits below the square plot.
    SvgCanvas canvas(size, size + CompareLegendHeight);
    const std::vector<LegendLabel> labels =
        drawComparisonPlot(canvas, bandRanges(a, band), bandRanges(b, band), range, size, horizon,
                           horizonColour(band), nameA, nameB);
    // The texts are written after the swatches, so they lie on top of the legend.
    for (const LegendLabel& l : labels) {
        canvas.text(l.x, l.y, l.colour, l.text);
    }
    return canvas.document();
}

} // namespace rizuzez
