// The connection lamp.
// SPDX-License-Identifier: MIT
#include "app/qt/lamp.h"

#include <QPainter>

namespace rizuzez {

// The timer runs only while the lamp is on, so each timeout flips between the on-colour and
// silver; shownColor reads m_lit and update schedules the repaint.
Lamp::Lamp(QWidget* parent) : QWidget(parent) {
    m_blink.setInterval(BlinkMs);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_lit = !m_lit;
        update();
    });
}

void Lamp::setValue(bool on) {
    // Returning early on an unchanged value keeps a repeated setValue(true) from restarting the
    // blink phase.
    if (on == m_on) {
        return;
    }
    m_on = on;
    // Starting lit shows the on-colour at once; silver follows one BlinkMs later.
    m_lit = on;
    if (on) {
        m_blink.start();
    } else {
        m_blink.stop();
    }
    update();
}

void Lamp::setTrueColor(const QColor& c) {
    m_trueColor = c;
    update();
}

void Lamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(QColor(64, 64, 64), 1.0));
    p.setBrush(shownColor());
    p.drawEllipse(r);
}

} // namespace rizuzez
