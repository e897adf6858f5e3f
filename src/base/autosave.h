// The AutoSave menu's check marks: the interval radio group and the three options.
// SPDX-License-Identifier: MIT
#pragma once

namespace rizuzez {

// The states the menu's radio group can be in: one of its five items checked, or none.
enum class AutoSavePeriod {
    Off,             // "No auto save" (the default)
    OneHour,         // "Save every 1 hour"
    SixHours,        // "Save every 6 hours"
    TwelveHours,     // "Save every 12 hours"
    TwentyFourHours, // "Save every 24 hours"
    // No item checked, which only a hand-edited settings file ("noauto=0" and no interval)
    // gives: saving is on with an interval of nothing, so every housekeeping pass saves.
    EveryPass,
};

struct AutoSaveSettings {
    AutoSavePeriod period = AutoSavePeriod::Off;
    bool plotFiles = true;   // save the plot files on auto-save
    bool outline = true;     // save the outline file on auto-save
    bool clearAfter = false; // clear the coverage after each auto-save
    bool operator==(const AutoSaveSettings&) const = default;
};

// The time from one automatic save to the next, in days; 0 for Off and EveryPass.
inline double autoSaveIntervalDays(AutoSavePeriod period) {
    switch (period) {
    case AutoSavePeriod::OneHour:
        return 1.0 / 24.0;
    case AutoSavePeriod::SixHours:
        return 0.25;
    case AutoSavePeriod::TwelveHours:
        return 0.5;
    case AutoSavePeriod::TwentyFourHours:
        return 1.0;
    case AutoSavePeriod::Off:
    case AutoSavePeriod::EveryPass:
        break;
    }
    return 0.0;
}

} // namespace rizuzez
