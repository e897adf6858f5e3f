// Legend texts on a QImage.
// SPDX-License-Identifier: MIT
#include "display/qt/labels.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace rizuzez {

// Each label's text is cut to the space left between its x and two pixels short of the image's
// right edge; at x = 100 on a 180-pixel image that is 78 pixels.
void writeLabels(QImage& image, const std::vector<LegendLabel>& labels) {
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (const LegendLabel& l : labels) {
        painter.setPen(QColor(l.colour.r, l.colour.g, l.colour.b));
        const QString text = metrics.elidedText(QString::fromStdString(l.text), Qt::ElideMiddle,
                                                std::max(0, image.width() - l.x - 2));
        // drawText places the baseline at y, so adding the ascent puts the text's top at the
        // label's y.
        painter.drawText(l.x, l.y + metrics.ascent(), text);
    }
}

} // namespace rizuzez
