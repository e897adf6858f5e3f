// Taking the station's snapshot for the web page.
// SPDX-License-Identifier: MIT
#include "web/snapshot.h"

#include "app/housekeeping.h"
#include "app/service.h"
#include "app/station.h"

#include <cstring>

namespace rizuzez {

std::shared_ptr<const StationSnapshot> takeSnapshot(const Station& station,
                                                    const StationService& service,
                                                    const SnapshotContext& context,
                                                    const StationSnapshot* previous) {
    auto s = std::make_shared<StationSnapshot>();
    const Coverage& c = station.coverage;
    s->plot = c.table;
    s->furthest = c.furthest;
    s->contact = c.texts;
    s->homeLat = station.decoder.homeLat();
    s->homeLon = station.decoder.homeLon();
    s->connected = service.isConnected();
    s->feed = context.feed;
    s->rateLine = service.rateLine();
    s->msgRate = service.messageRate();
    s->totalMsgs = station.decoder.totalMsgs;
    s->ignoredMsgs = station.decoder.ignoredMsgs;
    s->filterNm = station.decoder.filterRange;
    s->nextAutoSave = context.autoSaveOff
                          ? std::string("No auto save")
                          : nextAutoSaveText(station.schedule.nextAutoSave, DateTimeSeparators{});
    s->secondsSinceStart = context.secondsSinceStart;

    if (previous) {
        s->generation = previous->generation + 1;
        // Byte images: a cell that went from 0 to -0 or NaN to NaN counts as a change, which
        // costs one refetch and can never hide a real one.
        const bool same = std::memcmp(&s->plot, &previous->plot, sizeof s->plot) == 0 &&
                          std::memcmp(&s->furthest, &previous->furthest, sizeof s->furthest) == 0 &&
                          s->contact == previous->contact && s->homeLat == previous->homeLat &&
                          s->homeLon == previous->homeLon;
        s->coverageGeneration = previous->coverageGeneration + (same ? 0 : 1);
    } else {
        s->generation = 1;
        s->coverageGeneration = 1;
    }
    return s;
}

} // namespace rizuzez
