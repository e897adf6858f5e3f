// Union of coverages: each cell and the furthest contact taken from whichever input reaches
// furthest.
// SPDX-License-Identifier: MIT
#pragma once

#include "coverage/plotdata.h"

namespace rizuzez {

// Folds `later` into `into` as if later's positions had been decoded after into's: a cell or
// the furthest contact is replaced only by a strictly greater distance, so on equal distances
// the earlier input keeps its position (the decoder keeps the earlier position too). The
// furthest contact's texts travel with it.
void mergeCoverage(Coverage& into, const Coverage& later);

} // namespace rizuzez
