// Finds and loads the picture module, so that only the commands writing a PNG load the toolkit.
// SPDX-License-Identifier: MIT
#include "cli/options.h"
#include "cli/pictures.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace rizuzez::cli {
namespace {

// The module by the program's real path, so that a program reached through a link still finds
// the module installed beside its real folder (and the build tree, which mirrors the install
// layout, works the same).
std::string modulePath() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path folder = ec ? std::filesystem::path(".") : self.parent_path();
    return (folder / RIZUZEZ_PICTURE_MODULE).lexically_normal().string();
}

PicturePainter& loadPainter() {
    const std::string path = modulePath();
    const auto fail = [&path](std::string reason) {
        // The loader's messages start with the path again.
        if (reason.starts_with(path + ": ")) {
            reason.erase(0, path.size() + 2);
        }
        return RuntimeFailure("cannot load the picture module " + path + ": " + reason);
    };
    // Kept open for the life of the process: the painter and the toolkit live in it.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        throw fail(dlerror());
    }
    void* entry = dlsym(module, PictureModuleEntry);
    if (entry == nullptr) {
        const std::string reason = dlerror();
        dlclose(module);
        throw fail(reason);
    }
    PicturePainter* painter =
        reinterpret_cast<PictureModuleEntryFunction>(entry)(PictureInterfaceVersion);
    if (painter == nullptr) {
        dlclose(module);
        throw fail("built for another version of rizuzez-cli");
    }
    return *painter;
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
