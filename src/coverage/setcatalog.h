// The plot sets of a data folder: the default, dated and timed sets, finding and loading one,
// and the range-over-time figures of the history.
// SPDX-License-Identifier: MIT
#pragma once

#include "coverage/plotdata.h"
#include "coverage/summary.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace rizuzez {

// A set that cannot be found or read; the message is one line naming the file.
struct PlotSetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One dated ("rizuzez1.yyyy-mm-dd") or timed ("rizuzez1.yyyy-mm-dd.hh-nn") set whose .dat
// is in the folder.
struct PlotSetEntry {
    std::string baseName; // "rizuzez1.2011-05-06" or "rizuzez1.2011-05-06.13-00"
    std::string label;    // "2011-05-06" or "2011-05-06 13:00"
    int year = 0, month = 0, day = 0;
    int hour = -1, minute = -1; // -1 for a dated set
    bool timed() const { return hour >= 0; }
};

// The dated and timed sets of dataDir in time order; on one day the dated set (saved at no
// recorded time) comes before the timed ones. Names that are not a valid calendar date and
// time are left out. An absent or unreadable folder lists nothing.
std::vector<PlotSetEntry> listPlotSets(const std::string& dataDir);

// Where a set lives: its folder and base name.
struct PlotSetRef {
    std::string dir;
    std::string baseName;
    std::string display() const; // "DIR/BASE"
};

// A plot named on a command line: a data folder (its default set "rizuzez1"), a plot file
// (FILE.dat, .max or .hex: its set), or the name of a set in dataDir ("2011-05-06",
// "2011-05-06.13-00" or the whole base name). Throws PlotSetError when none exists.
PlotSetRef resolvePlotSet(const std::string& name, const std::string& dataDir);

// Loads a set: its .dat (required, sound), its .max (when present, sound) and the Mode-S ID
// of its .hex, as the window loads it, reading the files as they are: the folder may be a
// running station's, and its interrupted saves are finished by its owner, never here. Throws
// PlotSetError with a one-line reason.
Coverage loadPlotSet(const PlotSetRef& set, char decimalSeparator = '.');

struct HistoryRow {
    PlotSetEntry entry;
    bool readable = false; // false: the .dat is missing, short or damaged; figures are 0
    CoverageSummary figures;
};

// Every set of listPlotSets with its figures.
std::vector<HistoryRow> readHistory(const std::string& dataDir);

// The history as CSV, one header line then a row per set, lines ending LF:
// set,date,time,readable,bearings_0..3,bearings_all,furthest_nm_0..3,furthest_nm_all
std::string historyCsv(const std::vector<HistoryRow>& rows);

} // namespace rizuzez
