// Status-bar texts.
// SPDX-License-Identifier: MIT
#include "display/status.h"

namespace rizuzez {

std::string abbreviateCount(std::int32_t n) {
    const std::uint32_t v = static_cast<std::uint32_t>(n);
    if (v < 1000u) {
        return std::to_string(v);
    }
    if (v < 1000000u) {
        return std::to_string(v / 1000u) + "k";
    }
    if (v < 1000000000u) {
        return std::to_string(v / 1000000u) + "M";
    }
    return std::to_string(v / 1000000000u) + "G";
}

std::string RateHistory::updateRateStatus(std::int32_t& msgsThisSecond, std::int32_t totalMsgs,
                                          std::int32_t ignoredMsgs) {
    for (int i = 1; i < Ticks; ++i) {
        m_entries[i - 1] = m_entries[i];
    }
    m_entries[Ticks - 1] = msgsThisSecond;
    std::string text = "Msg rate: " + std::to_string(rate()) +
                       " msgs/sec - Total msgs: " + abbreviateCount(totalMsgs) +
                       " - Ignored msgs: " + abbreviateCount(ignoredMsgs);
    msgsThisSecond = 0;
    return text;
}

std::int64_t RateHistory::rate() const {
    // Entries are read as unsigned like the counters (a per-tick count never gets near 2^31,
    // but a wrapped one must not make the rate negative); the 64-bit sum cannot overflow.
    std::int64_t sum = 0;
    for (const std::int32_t e : m_entries) {
        sum += static_cast<std::uint32_t>(e);
    }
    return sum / Ticks;
}

AutoSavePanels autoSaveIndicators(const AutoSaveSettings& s) {
    AutoSavePanels p;
    switch (s.period) {
    case AutoSavePeriod::Off:
        p.period = "AUTO OFF";
        break;
    case AutoSavePeriod::OneHour:
        p.period = "AUTO 1HR";
        break;
    case AutoSavePeriod::SixHours:
        p.period = "AUTO 6HRS";
        break;
    case AutoSavePeriod::TwelveHours:
        p.period = "AUTO 12HRS";
        break;
    case AutoSavePeriod::TwentyFourHours:
        p.period = "AUTO 24HRS";
        break;
    case AutoSavePeriod::EveryPass:
        break; // no item checked: the panel keeps its text
    }
    p.plotFiles = s.plotFiles ? "PLOT" : "";
    p.clearAfter = s.clearAfter ? "CLR" : "";
    p.outline = s.outline ? "OUT" : "";
    return p;
}

std::string rangeLabel(int position) {
    return "Range: " + std::to_string(position) + " NM";
}

} // namespace rizuzez
