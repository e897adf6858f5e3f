// The picture module: the raster pictures of the headless tool drawn and encoded by Qt.
// SPDX-License-Identifier: MIT
#include "cli/pictures.h"
#include "cli/qt/guiapp.h"
#include "cli/qt/historychart.h"
#include "display/qt/labels.h"
#include "display/qt/qpaintercanvas.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace rizuzez::cli {
namespace {

std::string encodePng(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        return {};
    }
    return png.toStdString();
}

class QtPicturePainter final : public PicturePainter {
public:
    std::string rasterPng(const RasterDrawing& drawing) override {
        // Fonts need the application; a picture without texts draws without one.
        if (!drawing.labels.empty()) {
            ensureGuiApplication();
        }
        QImage image = makePlotImage(drawing.width, drawing.height);
        {
            QPainterCanvas canvas(image);
            replayCanvasOps(drawing.ops, canvas);
        }
        if (!drawing.labels.empty()) {
            writeLabels(image, drawing.labels);
        }
        if (drawing.scale > 1) {
            // Nearest neighbour: every pixel of the window's picture becomes a block.
            image = image.scaled(drawing.width * drawing.scale, drawing.height * drawing.scale,
                                 Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
        return encodePng(image);
    }

    std::string historyChartPng(const std::vector<HistoryRow>& rows, int width,
                                int height) override {
        return drawHistoryChart(rows, width, height).toStdString();
    }
};

} // namespace
} // namespace rizuzez::cli

extern "C" __attribute__((visibility("default"))) rizuzez::cli::PicturePainter*
rizuzezPicturePainter(int interfaceVersion) {
    if (interfaceVersion != rizuzez::cli::PictureInterfaceVersion) {
        return nullptr;
    }
    static rizuzez::cli::QtPicturePainter painter;
    return &painter;
}
