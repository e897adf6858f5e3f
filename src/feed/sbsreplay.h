// Recorded base-station text: its time stamps, its lines and the pace at which to send them again.
// SPDX-License-Identifier: MIT
#pragma once

#include "feed/linesplitter.h" // the recordings are cut into lines by its rule

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rizuzez {

// Milliseconds since 1970-01-01 00:00 of an SBS date ("yyyy/mm/dd", also "yyyy-mm-dd") and
// time ("hh:mm:ss" with an optional fraction of up to 9 digits, kept to the millisecond).
// The time zone is whatever the recording used; only differences matter. nullopt when either
// text is empty or not a valid date or time.
std::optional<std::int64_t> parseSbsDateTime(std::string_view date, std::string_view time);

// "yyyy/mm/dd,hh:mm:ss.fff" of a count of milliseconds since 1970-01-01 00:00 (two fields),
// for years 0 to 9999.
std::string formatSbsDateTime(std::int64_t ms);
// The same written to out (SbsDateTimeLength characters, no terminator); returns the end.
inline constexpr std::size_t SbsDateTimeLength = 23;
char* writeSbsDateTime(char* out, std::int64_t ms);

// The recorded time of an "MSG" line: the generated date and time (fields 7 and 8), else the
// logged date and time (fields 9 and 10); nullopt when neither pair is readable.
std::optional<std::int64_t> recordedTimeMs(std::string_view line);

// Turns recorded times into the times at which the lines are due again, in milliseconds of
// stream time from the first line (0). Due times never decrease: a line recorded slightly
// earlier than the one before it (receivers stamp messages out of order) goes out right
// after it; a line without a time goes out with the previous one; a jump back by more than
// MaxBackJumpMs (files joined together, a day without dates) continues from the previous line.
class ReplayPacer {
public:
    static constexpr std::int64_t MaxBackJumpMs = 1000;
    // Pause between two passes over a file that is served in a loop (ms of stream time).
    static constexpr std::int64_t PassGapMs = 1000;

    std::int64_t dueMs(std::string_view line);
    // The file starts again: its first lines follow the previous pass after PassGapMs.
    void newPass();
    bool sawTimes() const { return m_sawTimes; }

private:
    std::int64_t m_due = 0;
    bool m_haveBase = false;
    std::int64_t m_baseRecorded = 0, m_baseDue = 0, m_lastRecorded = 0;
    bool m_passPending = false;
    bool m_sawTimes = false;
};

} // namespace rizuzez
