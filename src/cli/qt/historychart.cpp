// History line chart drawn by Qt Charts in a scene, painted into an image.
// SPDX-License-Identifier: MIT
#include "cli/qt/historychart.h"

#include "cli/qt/guiapp.h"
#include "maps/bandstyle.h"

#include <QBuffer>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace rizuzez::cli {
namespace {

// The window's outline colours for all bands (yellow would vanish on white: dark gold).
const QColor SeriesColours[BandCount + 1] = {QColor(0, 150, 0), QColor(0, 110, 200),
                                             QColor(150, 60, 200), QColor(220, 90, 0),
                                             QColor(90, 90, 90)};

// Draws the history line chart offscreen and returns it as PNG bytes. There is one series per band
// plus a wider, dashed one for all bands, and each point is a readable row's save time against its
// furthest distance. The chart owns its axes and series, and the scene owns the chart once added.
// The image is painted from the scene at the requested size. An empty array comes back when PNG
// encoding fails.
qint64 whenMs(const PlotSetEntry& e) {
    // A negative hour or minute is taken as 0, placing that set at midnight of its day, in local
    // time.
    const QDateTime t(QDate(e.year, e.month, e.day),
                      QTime(std::max(e.hour, 0), std::max(e.minute, 0)));
    return t.toMSecsSinceEpoch();
}

} // namespace

QByteArray drawHistoryChart(const std::vector<HistoryRow>& rows, int width, int height) {
    ensureGuiApplication();
    QGraphicsScene scene;
    auto* chart = new QChart; // owned by the scene
    chart->setTitle(QStringLiteral("Furthest distance per altitude band"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto* x = new QDateTimeAxis;
    x->setFormat(QStringLiteral("yyyy-MM-dd hh:mm"));
    x->setTitleText(QStringLiteral("plot set saved"));
    x->setLabelsAngle(-30);
    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("NM"));
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    qint64 first = 0, last = 0;
    double top = 0.0;
    bool any = false;
    for (int b = 0; b <= BandCount; ++b) {
        auto* series = new QLineSeries;
        series->setName(QString::fromUtf8(BandCaptions[b]));
        QPen pen(SeriesColours[b]);
        pen.setWidth(b == BandCount ? 3 : 2);
        if (b == BandCount) {
            pen.setStyle(Qt::DashLine);
        }
        series->setPen(pen);
        series->setPointsVisible(true);
        for (const HistoryRow& r : rows) {
            if (!r.readable) {
                continue;
            }
            const qint64 t = whenMs(r.entry);
            series->append(static_cast<qreal>(t), r.figures.bands[b].furthestNm);
            // first and last span every series; the first point seen starts both.
            first = any ? std::min(first, t) : t;
            last = any ? std::max(last, t) : t;
            top = std::max(top, r.figures.bands[b].furthestNm);
            any = true;
        }
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    }
    // With no readable rows, or a single save time, the axis would have no width, so it is widened
    // by half a day each side; one set at noon gives midnight to midnight.
    if (!any || first == last) {
        const qint64 day = 24LL * 3600 * 1000;
        first -= day / 2;
        last += day / 2;
    }
    x->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
    // top is rounded up to a multiple of 50 with a floor of 60, so 123 gives 150 and 20 gives 60,
    // before applyNiceNumbers adjusts it.
    y->setRange(0.0, std::max(60.0, std::ceil(top / 50.0) * 50.0));
    y->applyNiceNumbers();

    scene.addItem(chart);
    chart->setGeometry(0, 0, width, height);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(0, 0, width, height), QRectF(0, 0, width, height));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        return {};
    }
    return png;
}

} // namespace rizuzez::cli
