// The station's core object.
// SPDX-License-Identifier: MIT
#include "app/station.h"

namespace rizuzez {

// The decoder is handed the same clock, so decoding and savePlotFiles read one time source.
Station::Station(const Clock& clock) : m_clock(&clock) {
    decoder.setClock(&clock);
}

void Station::setDecimalSeparator(char sep) {
    m_decimalSeparator = sep;
    // Kept in two places: the decoder uses its own copy, while loadPlotFiles is passed the
    // station's.
    decoder.decimalSeparator = sep;
}

void Station::onFeedData(std::string_view chunk) {
    // Chunks arriving during a save or load go to dropChunk, never to processChunk.
    if (savingInProgress) {
        decoder.dropChunk(chunk);
    } else {
        decoder.processChunk(chunk);
    }
}

SaveResult Station::savePlotFiles(std::string_view mode) {
    // The guard restores the previous value rather than clearing it, so a nested call leaves the
    // flag set for its caller.
    FlagGuard saving(savingInProgress);
    return rizuzez::savePlotFiles(coverage, dataDir, mode, m_clock->now());
}

LoadResult Station::loadPlotFiles(std::string_view mode, PlotFileQuestions& questions) {
    FlagGuard saving(savingInProgress);
    return rizuzez::loadPlotFiles(coverage, dataDir, mode, questions, m_decimalSeparator);
}

} // namespace rizuzez
