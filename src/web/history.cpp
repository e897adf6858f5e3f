// Listing and reading the data folder's dated and timed plot sets.
// SPDX-License-Identifier: MIT
#include "web/history.h"

#include "coverage/plotfiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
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

std::vector<HistoryEntry> HistoryFolder::list() const {
    struct Found {
        std::string base, time;
        std::int64_t size, mtime;
    };
    std::vector<Found> found;
    std::error_code ec;
    for (fs::directory_iterator it(m_dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string base, time;
        const std::string file = it->path().filename().string();
        if (!isHistoryPlotName(file, base, time) || !it->is_regular_file(ec)) {
            continue;
        }
        if (fs::exists(dataPath(m_dataDir, base + ".commit"), ec)) {
            continue; // being saved
        }
        const auto size = static_cast<std::int64_t>(it->file_size(ec));
        const auto mtime =
            static_cast<std::int64_t>(it->last_write_time(ec).time_since_epoch().count());
        if (!ec) {
            found.push_back({base, time, size, mtime});
        }
    }
    // Newest first: the time stamp sorts as text; a daily set before the timed ones of its day.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.time != b.time ? a.time > b.time : a.base > b.base;
    });
    if (found.size() > MaxEntries) {
        found.resize(MaxEntries);
    }

    std::vector<HistoryEntry> out;
    const std::lock_guard lock(m_mutex);
    std::map<std::string, Cached> kept;
    for (const Found& f : found) {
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
            c.sound = readPlotTable(dataPath(m_dataDir, f.base + ".dat"), t) == PlotFileStatus::Ok;
            if (c.sound) {
                for (int band = 0; band < BandCount; ++band) {
                    for (const PlotCell& p : t[band]) {
                        c.entry.bearingsFilled[band] += p.distance > 0.0 ? 1 : 0;
                        c.entry.furthestNm = std::max(c.entry.furthestNm, p.distance);
                    }
                }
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
    for (const HistoryEntry& e : list()) {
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
