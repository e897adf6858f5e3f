// The Canvas seam drawn as an SVG document, for web pages and vector pictures of the radar plot.
// SPDX-License-Identifier: MIT
#pragma once

#include "coverage/plotdata.h"
#include "display/canvas.h"
#include "maps/horizon.h"

#include <string>
#include <vector>

namespace rizuzez {

// Each call becomes one SVG element in a width x height user space (one unit per pixel of the
// window's picture, y down), so the document scales cleanly to any size:
//  - FillRect: a <rect> filled with the brush covering the box;
//  - Ellipse: an <ellipse> whose one-unit outline runs through the centres of the box's edge
//    pixels (the box stops short of its right and bottom edge), filled with the brush or
//    "none";
//  - MoveTo then LineTo: one <path> through pixel centres per run of lines in one pen colour.
// Colours are written "#rrggbb". Nothing outside the surface is drawn (the SVG viewport clips).
class SvgCanvas final : public Canvas {
public:
    SvgCanvas(int width, int height);

    void setPenColor(Rgb c) override;
    void setBrushColor(Rgb c) override;
    void setBrushStyle(BrushStyle s) override;
    void FillRect(int left, int top, int right, int bottom) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;

    // A line of text (11 px DejaVu Sans, as the PNG legends) whose top-left corner is at x, y;
    // the text is escaped for XML.
    void text(int x, int y, Rgb colour, const std::string& text);

    // The whole document, from "<svg" to "</svg>\n".
    std::string document();

private:
    void closePath();

    int m_width, m_height;
    Rgb m_pen{}, m_brush{255, 255, 255};
    BrushStyle m_brushStyle = BrushStyle::Solid;
    int m_x = 0, m_y = 0;
    std::string m_body;
    std::string m_path; // the open path's "d", empty when none
};

// The radar plot (drawRadarPlot) as an SVG document; with a theoretical-range ring (projected
// points), that ring dashed on top in horizonColour(selector), as the PNG draws it.
std::string radarPlotSvg(const PlotTable& plot, int range, int selector,
                         const std::vector<PolarPoint>* horizon = nullptr);

// The comparison picture (drawComparisonPlot) of the band's ranges of a and b as an SVG
// document, its legend texts written in.
std::string comparisonPlotSvg(const PlotTable& a, const PlotTable& b, int band, int range, int size,
                              const std::vector<PolarPoint>* horizon, const std::string& nameA,
                              const std::string& nameB);

// "#rrggbb", lower case.
std::string svgColour(Rgb c);

} // namespace rizuzez
