// The headless tool's raster pictures (PNG), drawn by a module loaded only when one is needed.
// SPDX-License-Identifier: MIT
#pragma once

#include "coverage/setcatalog.h"
#include "display/canvasrecorder.h"
#include "display/comparisonplot.h"

#include <string>
#include <vector>

namespace rizuzez::cli {

// A picture drawn on a CanvasRecorder: width x height pixels on black, the recorded calls,
// then the legend texts the Canvas cannot draw, then each pixel enlarged to a scale x scale
// block (nearest neighbour).
struct RasterDrawing {
    int width = 0, height = 0;
    std::vector<CanvasOp> ops;
    std::vector<LegendLabel> labels;
    int scale = 1;
};

// Contract: each call returns the picture's PNG bytes, or an empty string when it cannot be
// encoded; it throws nothing. The pixels are those of drawing the same calls on the window's
// QPainter canvas. Not thread-safe: the toolkit draws on the calling thread.
class PicturePainter {
public:
    virtual ~PicturePainter() = default;
    virtual std::string rasterPng(const RasterDrawing& drawing) = 0;
    // The furthest distance (NM) of each band and of all bands against the sets' dates and
    // times as a line chart, width x height pixels; unreadable sets are left out.
    virtual std::string historyChartPng(const std::vector<HistoryRow>& rows, int width,
                                        int height) = 0;
};

// Raised with every change of PicturePainter or of the types it takes: a module built from
// other sources is refused rather than called with objects of another layout.
inline constexpr int PictureInterfaceVersion = 1;

// The module's one entry point (extern "C", name PictureModuleEntry): its painter when
// interfaceVersion is its own, else null. The painter lives as long as the process.
using PictureModuleEntryFunction = PicturePainter* (*)(int interfaceVersion);
inline constexpr const char* PictureModuleEntry = "rizuzezPicturePainter";
inline constexpr const char* PictureModule = "pictures.so"; // in the modules folder

// The painter of the picture module (see modulePath), loaded on first use and kept.
// RuntimeFailure "cannot load the picture module PATH: REASON" when it is missing, damaged or
// of another build.
PicturePainter& picturePainter();

// PNG bytes of a raster drawing or a history chart; RuntimeFailure as picturePainter() does, or
// "cannot encode the PNG image" ("cannot encode the chart") when the painter gives nothing back.
std::string rasterPng(const RasterDrawing& drawing);
std::string historyChartPng(const std::vector<HistoryRow>& rows, int width, int height);

} // namespace rizuzez::cli
