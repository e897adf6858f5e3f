// Listing, finding and loading the plot sets of a data folder; history figures.
// SPDX-License-Identifier: MIT
#include "coverage/setcatalog.h"

#include "coverage/plotfiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>

namespace fs = std::filesystem;

namespace rizuzez {
namespace {

// Dated and timed sets carry this prefix. The default set "rizuzez1" has no dot after it, so
// listPlotSets leaves it out.
constexpr std::string_view SetPrefix = "rizuzez1.";
constexpr std::string_view DefaultSet = "rizuzez1";

// Reads count decimal digits starting at pos as a number. Returns nullopt when the text is too
// short or any character is not a digit, so signs and spaces are refused; digits("0930", 2, 2) is
// 30.
std::optional<int> digits(std::string_view s, std::size_t pos, std::size_t count) {
    if (pos + count > s.size()) {
        return std::nullopt;
    }
    int v = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return std::nullopt;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

int daysInMonth(int year, int month) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A year divisible by 100 but not by 400 is not a leap year. month must be 1..12, which
    // parseSetName checks before calling.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : Days[month - 1];
}

// "yyyy-mm-dd" or "yyyy-mm-dd.hh-nn" after the prefix.
std::optional<PlotSetEntry> parseSetName(std::string_view base) {
    if (base.substr(0, SetPrefix.size()) != SetPrefix) {
        return std::nullopt;
    }
    const std::string_view stamp = base.substr(SetPrefix.size());
    // Ten characters for "yyyy-mm-dd" and sixteen for "yyyy-mm-dd.hh-nn"; any other length is
    // refused, such as a name moved aside with ".damaged-".
    if (stamp.size() != 10 && stamp.size() != 16) {
        return std::nullopt;
    }
    PlotSetEntry e;
    const auto y = digits(stamp, 0, 4), m = digits(stamp, 5, 2), d = digits(stamp, 8, 2);
    // The day is checked against the real length of the month, so a 30th of February is refused.
    if (!y || !m || !d || stamp[4] != '-' || stamp[7] != '-' || *m < 1 || *m > 12 || *d < 1 ||
        *d > daysInMonth(*y, *m)) {
        return std::nullopt;
    }
    e.year = *y;
    e.month = *m;
    e.day = *d;
    e.label = std::string(stamp.substr(0, 10));
    // hour and minute stay -1 for a dated set, which sorts it before the timed sets of the same
    // day.
    if (stamp.size() == 16) {
        const auto h = digits(stamp, 11, 2), n = digits(stamp, 14, 2);
        if (stamp[10] != '.' || stamp[13] != '-' || !h || !n || *h > 23 || *n > 59) {
            return std::nullopt;
        }
        e.hour = *h;
        e.minute = *n;
        e.label += " " + std::string(stamp.substr(11, 2)) + ":" + std::string(stamp.substr(14, 2));
    }
    e.baseName = std::string(base);
    return e;
}

// Follows symlinks, and any error counts as not a file.
bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Answers loadPlotFiles' questions without asking anyone: every reload is confirmed and every file
// choice returns path.
struct PickFile final : PlotFileQuestions {
    std::string path;
    bool confirmReload() override { return true; }
    std::optional<std::string> choosePlotFile(const std::string&) override { return path; }
};

} // namespace

std::vector<PlotSetEntry> listPlotSets(const std::string& dataDir) {
    std::vector<PlotSetEntry> sets;
    std::error_code ec;
    // An error opening or stepping through the folder quietly ends the listing with whatever was
    // found so far.
    for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        // Only a regular file ending in .dat makes a set, and its stem must parse as a set name.
        if (p.extension() != ".dat" || !isFile(p)) {
            continue;
        }
        if (auto e = parseSetName(p.stem().string())) {
            sets.push_back(std::move(*e));
        }
    }
    // Sorting on (year, month, day, hour, minute) puts the dated set, with hour -1, before that
    // day's timed sets.
    std::sort(sets.begin(), sets.end(), [](const PlotSetEntry& x, const PlotSetEntry& y) {
        return std::tie(x.year, x.month, x.day, x.hour, x.minute) <
               std::tie(y.year, y.month, y.day, y.hour, y.minute);
    });
    return sets;
}

std::string PlotSetRef::display() const {
    return dataPath(dir, baseName);
}

PlotSetRef resolvePlotSet(const std::string& name, const std::string& dataDir) {
    std::error_code ec;
    const fs::path p(name);
    // Checks run in order (folder, plot file, set name) and the first that matches wins; an empty
    // name is never taken as a folder.
    if (!name.empty() && fs::is_directory(p, ec)) {
        return {name, std::string(DefaultSet)};
    }
    const std::string ext = p.extension().string();
    if (isFile(p) && (ext == ".dat" || ext == ".max" || ext == ".hex")) {
        const std::string dir = p.parent_path().string();
        // A bare file name has an empty parent path, so the current folder "." is used.
        return {dir.empty() ? "." : dir, p.stem().string()};
    }
    // A name that already starts with the prefix, or is the default name itself, is kept as it is;
    // any other name gets the prefix, so "yyyy-mm-dd" becomes "rizuzez1.yyyy-mm-dd".
    const std::string base =
        name.rfind(SetPrefix, 0) == 0 || name == DefaultSet ? name : std::string(SetPrefix) + name;
    // A name containing '/' is treated as a path, not a set name, and is not looked up in dataDir.
    if (name.find('/') == std::string::npos && isFile(dataPath(dataDir, base + ".dat"))) {
        return {dataDir, base};
    }
    throw PlotSetError("no plot '" + name + "': neither a data folder, a plot file nor a set in " +
                       dataDir);
}

Coverage loadPlotSet(const PlotSetRef& set, char decimalSeparator) {
    Coverage coverage;
    PickFile pick;
    // The chooser hands back the set's .max name, relative to set.dir.
    pick.path = set.baseName + ".max";
    // Read as found: the folder may be a running station's, whose saves are its own business.
    const LoadResult r =
        loadPlotFiles(coverage, set.dir, "file", pick, decimalSeparator, FolderAccess::Reader);
    const std::string base = set.display();
    // Failures are reported in a fixed order: an absent .dat first, then a damaged .dat, then a
    // damaged .max.
    if (!r.found) {
        throw PlotSetError("cannot read " + base + ".dat");
    }
    if (r.datDamaged) {
        throw PlotSetError(base + ".dat is damaged (short, NaN, infinite or negative values)");
    }
    if (r.maxDamaged) {
        throw PlotSetError(base + ".max is damaged (short, NaN, infinite or negative values)");
    }
    return coverage;
}

std::vector<HistoryRow> readHistory(const std::string& dataDir) {
    std::vector<HistoryRow> rows;
    for (PlotSetEntry& e : listPlotSets(dataDir)) {
        HistoryRow row;
        PlotTable table{};
        // Any status other than Ok leaves readable false and the figures at their zero defaults.
        row.readable =
            readPlotTable(dataPath(dataDir, e.baseName + ".dat"), table) == PlotFileStatus::Ok;
        if (row.readable) {
            row.figures = summarize(table);
        }
        row.entry = std::move(e);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string historyCsv(const std::vector<HistoryRow>& rows) {
    std::string out = "set,date,time,readable";
    // The header has the five band labels for bearings, then the same five for furthest distance.
    for (const char* what : {"bearings", "furthest_nm"}) {
        for (const char* band : {"0", "1", "2", "3", "all"}) {
            out += std::string(",") + what + "_" + band;
        }
    }
    out += "\n";
    char buf[64];
    for (const HistoryRow& r : rows) {
        const PlotSetEntry& e = r.entry;
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d,", e.year, e.month, e.day);
        out += e.baseName + "," + buf;
        // A dated set leaves the time column empty.
        if (e.timed()) {
            std::snprintf(buf, sizeof buf, "%02d:%02d", e.hour, e.minute);
            out += buf;
        }
        out += r.readable ? ",yes" : ",no";
        // b runs up to BandCount inclusive so it covers every entry of figures.bands, whose size
        // is BandCount + 1, the last entry being all bands.
        for (int b = 0; b <= BandCount; ++b) {
            out += "," + std::to_string(r.figures.bands[b].bearingsFilled);
        }
        for (int b = 0; b <= BandCount; ++b) {
            // Distances get one decimal place, for example ",187.3".
            std::snprintf(buf, sizeof buf, ",%.1f", r.figures.bands[b].furthestNm);
            out += buf;
        }
        out += "\n";
    }
    return out;
}

} // namespace rizuzez
