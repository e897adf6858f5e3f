// The dated and timed plot sets of the data folder, as the web page lists and shows them.
// SPDX-License-Identifier: MIT
#pragma once

#include "coverage/plotdata.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rizuzez {

struct HistoryEntry {
    std::string name; // the set's base name: "rizuzez1.2026-12-12" or "rizuzez1.2026-12-12.13-00"
    std::string time; // "2026-12-12" or "2026-12-12 13:00" (local time of the save)
    std::array<int, BandCount> bearingsFilled{}; // bearings with a distance above 0, per band
    double furthestNm = 0.0; // the set's .max record, else the table's greatest distance
};

// Reads the folder only: never completes, repairs or writes anything (a set in the middle of
// a save, with its commit marker present, is left out until the save is done). Safe to call
// from several threads.
class HistoryFolder {
public:
    static constexpr std::size_t MaxEntries = 1000; // the newest; older ones are not listed

    explicit HistoryFolder(std::string dataDir);

    // Newest first. Tables are read once per file version (name, size and time) and cached.
    std::vector<HistoryEntry> list() const;

    // The table of a set: name must equal the name of a listed entry, so it is never a path.
    // nullopt for any other name and for a file that cannot be read whole.
    std::optional<PlotTable> table(std::string_view name) const;

private:
    struct Cached {
        std::int64_t size = -1;
        std::int64_t mtime = 0;
        HistoryEntry entry;
        bool sound = false;
    };

    std::string m_dataDir;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, Cached> m_cache;
};

// True for "rizuzez1.yyyy-mm-dd.dat" and "rizuzez1.yyyy-mm-dd.hh-nn.dat" (digits only);
// sets time to its "yyyy-mm-dd[ hh:nn]".
bool isHistoryPlotName(std::string_view fileName, std::string& baseName, std::string& time);

} // namespace rizuzez
