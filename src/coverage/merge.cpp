// Union of coverages, cell by cell.
#include "coverage/merge.h"

namespace rizuzez {

void mergeCoverage(Coverage& into, const Coverage& later) {
    for (int b = 0; b < BandCount; ++b) {
        for (int i = 0; i < BearingCount; ++i) {
            if (later.PlotData[b][i].Dist > into.PlotData[b][i].Dist) {
                into.PlotData[b][i] = later.PlotData[b][i];
            }
        }
    }
    if (later.MaxDistance.Dist > into.MaxDistance.Dist) {
        into.MaxDistance = later.MaxDistance;
        into.texts = later.texts;
    }
}

} // namespace rizuzez
