// Writes the legend texts the Canvas seam cannot draw onto a QImage.
// SPDX-License-Identifier: MIT
#pragma once

#include "display/comparisonplot.h"

#include <QImage>

#include <vector>

namespace rizuzez {

// Each label in an 11-pixel sans-serif font, its top-left corner at (x, y), elided at the
// image's right edge. Needs a QGuiApplication (fonts).
void writeLabels(QImage& image, const std::vector<LegendLabel>& labels);

} // namespace rizuzez
