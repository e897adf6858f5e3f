// The dated and timed plot sets of the data folder, as the web page lists and shows them.
// SPDX-License-Identifier: MIT
#pragma once

#include "coverage/plotdata.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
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
//
// The listing is kept and read again only when the folder's modification time changed: a
// set saved by the service, merged in by another program, copied in or removed renames,
// creates or deletes a name in the folder, which sets that time. A folder that changed within
// the last second is read again on every call, as a second change within the file system's
// clock step would leave its time as it was. (A set rewritten in place under its own name
// leaves the folder's time alone: its figures are read again when anything else changes;
// its table is always read afresh.)
class HistoryFolder {
public:
    static constexpr std::size_t MaxEntries = 1000; // the newest; older ones are not listed

    explicit HistoryFolder(std::string dataDir);

    // Newest first: the same object while the folder is unchanged, so that a reply built
    // from it can be kept as long. Costs one look at the folder's time; a changed folder is
    // read whole (names only; sizes, times and tables of the listed sets only), tables once
    // per file version (name, size and time).
    std::shared_ptr<const std::vector<HistoryEntry>> listing() const;
    std::vector<HistoryEntry> list() const { return *listing(); }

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

    std::vector<HistoryEntry> scan() const; // with m_mutex held

    std::string m_dataDir;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, Cached> m_cache;
    mutable std::shared_ptr<const std::vector<HistoryEntry>> m_listing;
    mutable std::filesystem::file_time_type m_folderTime{};
    mutable bool m_settled = false; // the folder's time is older than a second at the scan
};

// True for "rizuzez1.yyyy-mm-dd.dat" and "rizuzez1.yyyy-mm-dd.hh-nn.dat" (digits only);
// sets time to its "yyyy-mm-dd[ hh:nn]".
bool isHistoryPlotName(std::string_view fileName, std::string& baseName, std::string& time);

} // namespace rizuzez
