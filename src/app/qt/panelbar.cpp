// The status lines.
// SPDX-License-Identifier: MIT
#include "app/qt/panelbar.h"

namespace rizuzez {

// Each label gets this widget as its Qt parent, so the labels are deleted with the bar; m_panels
// only indexes them.
PanelBar::PanelBar(const std::vector<int>& widths, QWidget* parent)
    : QWidget(parent), m_widths(widths) {
    for (std::size_t i = 0; i < widths.size(); ++i) {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setIndent(2);
        label->setTextFormat(Qt::PlainText);
        m_panels.push_back(label);
    }
    place();
}

void PanelBar::setText(int panel, const QString& text) {
    m_panels.at(static_cast<std::size_t>(panel))->setText(text);
}

void PanelBar::resizeEvent(QResizeEvent*) {
    place();
}

void PanelBar::place() {
    int x = 0;
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        const bool last = i + 1 == m_panels.size();
        // Only the last panel stretches. Widths {100, 200} in a bar 500 wide give panels at 0..100
        // and 100..500 (max(200, 400)). In a bar 250 wide the last panel keeps its 200 and runs
        // past the right edge.
        const int w = last ? std::max(m_widths[i], width() - x) : m_widths[i];
        m_panels[i]->setGeometry(x, 0, w, height());
        x += w;
    }
}

} // namespace rizuzez
