// Loads the picture module, so that only the commands writing a PNG load the toolkit.
// SPDX-License-Identifier: MIT
#include "base/module.h"
#include "cli/options.h"
#include "cli/pictures.h"

namespace rizuzez::cli {
namespace {

// Loads the picture module and reaches its drawing through the painter it hands back. loadPainter
// calls the module's entry with PictureInterfaceVersion and turns a null reply or a
// ModuleLoadError into RuntimeFailure. picturePainter keeps the result in a function-local static;
// if loading throws, the static stays uninitialised and the next call tries again. rasterPng and
// historyChartPng turn an empty result into RuntimeFailure.
PicturePainter& loadPainter() {
    const std::string failure = "cannot load the picture module ";
    try {
        const auto entry = reinterpret_cast<PictureModuleEntryFunction>(
            moduleEntry(PictureModule, PictureModuleEntry));
        if (PicturePainter* painter = entry(PictureInterfaceVersion)) {
            return *painter;
        }
        throw RuntimeFailure(failure + modulePath(PictureModule) +
                             ": built for another version of rizuzez-cli");
    } catch (const ModuleLoadError& e) {
        throw RuntimeFailure(failure + e.what());
    }
}

std::string checkedPng(std::string png, const char* failure) {
    if (png.empty()) {
        throw RuntimeFailure(failure);
    }
    return png;
}

} // namespace

PicturePainter& picturePainter() {
    static PicturePainter& painter = loadPainter();
    return painter;
}

std::string rasterPng(const RasterDrawing& drawing) {
    return checkedPng(picturePainter().rasterPng(drawing), "cannot encode the PNG image");
}

std::string historyChartPng(const std::vector<HistoryRow>& rows, int width, int height) {
    return checkedPng(picturePainter().historyChartPng(rows, width, height),
                      "cannot encode the chart");
}

} // namespace rizuzez::cli
