// Range over time as a line chart (Qt Charts), rendered offscreen to PNG.
// SPDX-License-Identifier: MIT
#pragma once

#include "coverage/setcatalog.h"

#include <QByteArray>

#include <vector>

namespace rizuzez::cli {

// The furthest distance (NM) of each band and of all bands against the sets' dates and times,
// one line per band, width x height pixels, as PNG bytes; unreadable sets are left out. Empty
// when it could not be encoded. Creates the offscreen application if needed.
QByteArray drawHistoryChart(const std::vector<HistoryRow>& rows, int width, int height);

} // namespace rizuzez::cli
