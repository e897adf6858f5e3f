// Deciding a position's fate from the estimated distance and course, when no decision is close.
// SPDX-License-Identifier: MIT
#pragma once

#include "coverage/plotdata.h"
#include "feed/bearing.h"
#include "geodesy/estimate.h"

namespace rizuzez {

// What the exact computation would do with a position, as far as the estimate proves it.
enum class Settled {
    Unsure,       // a decision lies within the error bound, or the position raises something
    BeyondFilter, // counted as ignored, nothing else (never when the ignored log is written)
    NotRecorded,  // within the filter, but its course or altitude has no cell
    Unchanged,    // recorded, raising neither its cell nor the furthest contact
};

// The decisions of the exact path in its order: the filter (distance > filterRange), the
// cell (bearingCell of the course, band >= 0), then the cell's and the furthest contact's
// distances, which only a strictly greater distance replaces. Each is taken only when every
// value within the bound decides alike; NaNs anywhere leave the position Unsure.
inline Settled settle(const DistCourseEstimate& e, double filterRange, bool logging, int band,
                      const Coverage& coverage) {
    if (e.distance - e.distanceError > filterRange) {
        return logging ? Settled::Unsure : Settled::BeyondFilter; // the log wants exact figures
    }
    if (!(e.distance + e.distanceError <= filterRange)) {
        return Settled::Unsure;
    }
    if (roundHalfEven(e.course - e.courseError) != roundHalfEven(e.course + e.courseError)) {
        return Settled::Unsure;
    }
    const int bearing = bearingCell(e.course);
    if (bearing < 0 || band < 0) {
        return Settled::NotRecorded;
    }
    const double highest = e.distance + e.distanceError;
    if (highest < coverage.table[band][bearing].distance && highest < coverage.furthest.distance) {
        return Settled::Unchanged;
    }
    return Settled::Unsure;
}

} // namespace rizuzez
