// What the station's web page shows, frozen at one tick: the service publishes, HTTP threads read.
// SPDX-License-Identifier: MIT
#pragma once

#include "coverage/plotdata.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace rizuzez {

class Station;
class StationService;

// Never changed once published: a reader holding it sees one whole tick, never half of one.
struct StationSnapshot {
    // Bumped by every publication; coverageGeneration only when the table or the furthest
    // contact changed, so that the map and the plot are fetched again only then.
    std::uint64_t generation = 0;
    std::uint64_t coverageGeneration = 0;

    PlotTable plot{};
    FurthestContact furthest{};
    ContactTexts contact; // the furthest-contact boxes as the window shows them
    double homeLat = 0.0, homeLon = 0.0;

    bool connected = false;
    std::string feed;     // "127.0.0.1:30003"
    std::string rateLine; // "Msg rate: 12 msgs/sec - Total msgs: 45k - Ignored msgs: 3"
    std::int64_t msgRate = 0;
    std::int32_t totalMsgs = 0, ignoredMsgs = 0; // the decoder's counters (32-bit, wrapping)
    double filterNm = 999.0;                     // 999: NEVER
    std::string nextAutoSave;                    // "Next AutoSave: ..." or "No auto save"
    std::int64_t secondsSinceStart = 0;
};

// The station's side of a snapshot that the Station does not know by itself.
struct SnapshotContext {
    std::string feed;
    bool autoSaveOff = false;
    std::int64_t secondsSinceStart = 0;
};

// The current state of the station as a snapshot; previous (may be null) gives the
// generations to carry on from.
std::shared_ptr<const StationSnapshot> takeSnapshot(const Station& station,
                                                    const StationService& service,
                                                    const SnapshotContext& context,
                                                    const StationSnapshot* previous);

// The one place snapshots pass from the service's thread to the readers. Both sides only
// copy a pointer under the lock (never build, send or wait for anything while holding it),
// so the service never waits for a reader, however slow.
class SnapshotBoard {
public:
    void publish(std::shared_ptr<const StationSnapshot> s) {
        std::shared_ptr<const StationSnapshot> old;
        {
            const std::lock_guard lock(m_mutex);
            old = std::exchange(m_current, std::move(s));
        }
        // old, possibly the last reference, is freed here, outside the lock.
    }
    // Null until the first publication.
    std::shared_ptr<const StationSnapshot> current() const {
        const std::lock_guard lock(m_mutex);
        return m_current;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const StationSnapshot> m_current;
};

} // namespace rizuzez
