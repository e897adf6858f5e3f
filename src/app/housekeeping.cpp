// Housekeeping and the automatic-save schedule.
// SPDX-License-Identifier: MIT
#include "app/housekeeping.h"

#include "app/blacklist.h"

#include <cmath>
#include <exception>

namespace rizuzez {
namespace {

// Times are compared to the millisecond, the clock's resolution, so that a time built as
// start + interval and a clock reading of the same instant compare equal despite rounding.
long long toMilliseconds(double days) {
    // One day is 86400000 ms, so a time of 0.5 days becomes 43200000.
    return std::llround(days * 86400000.0);
}

} // namespace

// The day count is turned back into a local date and time, formatted with the operator's
// separators and marked " LT".
std::string nextAutoSaveText(double nextAutoSaveDays, DateTimeSeparators separators) {
    return "Next AutoSave: " +
           formatShortDateTime(fromDays(nextAutoSaveDays), separators.date, separators.time) +
           " LT";
}

std::optional<std::string> startAutoSaveSchedule(AutoSaveSchedule& schedule,
                                                 const AutoSaveSettings& autoSave,
                                                 const LocalDateTime& now,
                                                 DateTimeSeparators separators) {
    // With AutoSave off, the schedule is left untouched and no text is returned.
    if (autoSave.period == AutoSavePeriod::Off) {
        return std::nullopt;
    }
    schedule.autoSaveStart = toDays(now);
    // The first save falls one interval after now, with the interval given in days by the period.
    schedule.nextAutoSave = schedule.autoSaveStart + autoSaveIntervalDays(autoSave.period);
    return nextAutoSaveText(schedule.nextAutoSave, separators);
}

std::optional<std::string> startAutoSaveSchedule(Station& station, const AutoSaveSettings& autoSave,
                                                 DateTimeSeparators separators) {
    return startAutoSaveSchedule(station.schedule, autoSave, station.clock().now(), separators);
}

HousekeepingResult runHousekeeping(Station& station, const HousekeepingInputs& in) {
    HousekeepingResult r;
    AutoSaveSchedule& s = station.schedule;
    s.housekeepingTicks += 1;
    // Only every HousekeepingPeriod-th call does the work; earlier calls return with passed left
    // false.
    if (s.housekeepingTicks < HousekeepingPeriod) {
        return r;
    }
    r.passed = true;
    // The decoder keeps its old blacklist unless a new text comes back; any failure is reported
    // through r.blacklistError.
    if (std::optional<std::string> text =
            loadBlacklist(station.blacklistFile(), &r.blacklistError)) {
        station.decoder.blacklist = std::move(*text);
        r.blacklistReloaded = true;
    }
    s.housekeepingTicks = 0;

    const AutoSaveSettings& a = in.autoSave;
    if (a.period == AutoSavePeriod::Off) {
        return r;
    }
    // Saves happen only once the clock is strictly past nextAutoSave, so a reading at that same
    // millisecond waits another pass.
    if (toMilliseconds(toDays(station.clock().now())) <= toMilliseconds(s.nextAutoSave)) {
        return r;
    }
    r.saved = true;
    {
        FlagGuard saving(station.savingInProgress);
        if (a.plotFiles) {
            r.plotFiles = station.savePlotFiles("time");
        }
        if (a.outline) {
            bool written = false;
            // With no export given, the outline counts as not written, and that refuses the clear
            // below.
            if (in.exportOutline) {
                try {
                    written = in.exportOutline();
                } catch (const std::exception&) {
                    written = false; // the export reports its own failures; the schedule goes on
                }
            }
            r.outlineWritten = written;
        }
    }
    // Measured after the saves, so the schedule drifts by the time they took.
    s.nextAutoSave = toDays(station.clock().now()) + autoSaveIntervalDays(a.period);
    // A save that was not asked for counts as done, so clearing waits only on the saves that were
    // requested.
    const bool plotFilesSaved = !r.plotFiles || r.plotFiles->saved();
    const bool outlineSaved = r.outlineWritten.value_or(true);
    if (a.clearAfter && plotFilesSaved && outlineSaved) {
        clearCoverage(station.coverage);
        r.cleared = true;
    } else if (a.clearAfter) {
        r.clearRefused = true;
    }
    r.nextAutoSave = nextAutoSaveText(s.nextAutoSave, in.separators);
    return r;
}

} // namespace rizuzez
