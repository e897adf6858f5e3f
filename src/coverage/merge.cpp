// Union of coverages, cell by cell.
// SPDX-License-Identifier: MIT
#include "coverage/merge.h"

namespace rizuzez {

void mergeCoverage(Coverage& into, const Coverage& later) {
    for (int b = 0; b < BandCount; ++b) {
        for (int i = 0; i < BearingCount; ++i) {
            // A strict comparison means that on equal distances the cell from into stays, whatever
            // its position.
            if (later.table[b][i].distance > into.table[b][i].distance) {
                into.table[b][i] = later.table[b][i];
            }
        }
    }
    // The furthest contact is judged separately from the cells, so into can keep its contact while
    // later supplies some cells.
    if (later.furthest.distance > into.furthest.distance) {
        into.furthest = later.furthest;
        into.texts = later.texts;
    }
}

} // namespace rizuzez
