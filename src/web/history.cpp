// Listing and reading the data folder's dated and timed plot sets.
// SPDX-License-Identifier: MIT
#include "web/history.h"

#include "coverage/plotfiles.h"
#include "coverage/summary.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <system_error>

namespace rizuzez {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view Prefix = "rizuzez1.";
constexpr std::string_view Suffix = ".dat";

// Digits at the given positions of s, the given separator characters elsewhere.
bool matchesPattern(std::string_view s, std::string_view pattern) {
    if (s.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(s[i])) != 0;
        if (pattern[i] == '9' ? !digit : s[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

bool isHistoryPlotName(std::string_view fileName, std::string& baseName, std::string& time) {
    if (!fileName.starts_with(Prefix) || !fileName.ends_with(Suffix)) {
        return false;
    }
    const std::string_view stamp =
        fileName.substr(Prefix.size(), fileName.size() - Prefix.size() - Suffix.size());
    if (matchesPattern(stamp, "9999-99-99")) {
        time = std::string(stamp);
    } else if (matchesPattern(stamp, "9999-99-99.99-99")) {
        time = std::string(stamp.substr(0, 10)) + " " + std::string(stamp.substr(11, 2)) + ":" +
               std::string(stamp.substr(14, 2));
    } else {
        return false;
    }
    baseName = std::string(fileName.substr(0, fileName.size() - Suffix.size()));
    return true;
}

HistoryFolder::HistoryFolder(std::string dataDir) : m_dataDir(std::move(dataDir)) {}

std::shared_ptr<const std::vector<HistoryEntry>> HistoryFolder::listing() const {
    const std::lock_guard lock(m_mutex);
    const fs::file_time_type scanStart = fs::file_time_type::clock::now();
    std::error_code ec;
    const fs::file_time_type folderTime = fs::last_write_time(m_dataDir, ec);
    if (m_listing && m_settled && !ec && folderTime == m_folderTime) {
        return m_listing;
    }
    m_listing = std::make_shared<const std::vector<HistoryEntry>>(scan());
    m_folderTime = folderTime;
    // A change after scanStart sets the folder's time to scanStart or later (less the file
    // system clock's step, milliseconds): only an older time can be trusted to change.
    m_settled = !ec && folderTime < scanStart - std::chrono::seconds(1);
    return m_listing;
}

std::vector<HistoryEntry> HistoryFolder::scan() const {
    struct Found {
        std::string base, time;
        std::int64_t size = 0, mtime = 0;
    };
    // One pass over the names: the entry's type comes with its name, so nothing is looked
    // up per file here.
    std::vector<Found> found;
    std::set<std::string> committing;
    std::error_code ec;
    for (fs::directory_iterator it(m_dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string base, time;
        std::string file = it->path().filename().string();
        if (file.ends_with(".commit")) {
            committing.insert(file.substr(0, file.size() - 7));
        } else if (isHistoryPlotName(file, base, time) && it->is_regular_file(ec)) {
            found.push_back({std::move(base), std::move(time)});
        }
    }
    std::erase_if(found, [&](const Found& f) { return committing.count(f.base) != 0; });
    // Newest first: the time stamp sorts as text; a daily set before the timed ones of its day.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.time != b.time ? a.time > b.time : a.base > b.base;
    });
    if (found.size() > MaxEntries) {
        found.resize(MaxEntries);
    }

    std::vector<HistoryEntry> out;
    std::map<std::string, Cached> kept;
    for (Found& f : found) {
        const std::string path = dataPath(m_dataDir, f.base + ".dat");
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            continue; // gone since the pass over the names
        }
        f.size = static_cast<std::int64_t>(st.st_size);
        f.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        auto it = m_cache.find(f.base);
        Cached c;
        if (it != m_cache.end() && it->second.size == f.size && it->second.mtime == f.mtime) {
            c = it->second;
        } else {
            c.size = f.size;
            c.mtime = f.mtime;
            c.entry.name = f.base;
            c.entry.time = f.time;
            PlotTable t{};
            c.sound = readPlotTable(path, t) == PlotFileStatus::Ok;
            if (c.sound) {
                const CoverageSummary summary = summarize(t);
                for (int band = 0; band < BandCount; ++band) {
                    c.entry.bearingsFilled[band] = summary.bands[band].bearingsFilled;
                }
                c.entry.furthestNm = summary.bands[AllBands].furthestNm;
                FurthestContact m{};
                if (readMaxRecord(dataPath(m_dataDir, f.base + ".max"), m) == PlotFileStatus::Ok &&
                    recordIsSound(m)) {
                    c.entry.furthestNm = m.distance;
                }
            }
        }
        if (c.sound) {
            out.push_back(c.entry);
        }
        kept.emplace(f.base, std::move(c));
    }
    m_cache = std::move(kept); // forget files that went away
    return out;
}

std::optional<PlotTable> HistoryFolder::table(std::string_view name) const {
    const std::shared_ptr<const std::vector<HistoryEntry>> entries = listing();
    for (const HistoryEntry& e : *entries) {
        if (e.name == name) {
            PlotTable t{};
            if (readPlotTable(dataPath(m_dataDir, e.name + ".dat"), t) == PlotFileStatus::Ok) {
                return t;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace rizuzez
