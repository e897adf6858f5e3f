// The headless station service.
// SPDX-License-Identifier: MIT
#include "app/service.h"

#include <algorithm>
#include <filesystem>

namespace rizuzez {
namespace fs = std::filesystem;

namespace {

// "rizuzez1.dat, .max, .hex": the names of one save, the extensions after the first.
std::string joinNames(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& p : paths) {
        const fs::path path(p);
        // Paths {"/d/rizuzez1.dat", "/d/rizuzez1.max", "/d/rizuzez1.hex"} give "rizuzez1.dat,
        // .max, .hex": the first path keeps its whole file name, the rest only their extensions.
        out += out.empty() ? path.filename().string() : ", " + path.extension().string();
    }
    return out;
}

} // namespace

std::string describeSave(const SaveResult& r) {
    // The folder is taken from the first written path, or from the first failed one when nothing
    // was written.
    const std::vector<std::string>& any = r.written.empty() ? r.failed : r.written;
    if (any.empty()) {
        return "nothing to write";
    }
    std::string folder = fs::path(any.front()).parent_path().string();
    std::string text;
    if (!r.written.empty()) {
        text = "wrote " + joinNames(r.written);
    }
    if (!r.failed.empty()) {
        // Written {/d/a.dat} and failed {/d/a.max} give "wrote a.dat; FAILED to write a.max in
        // /d", because each list starts its own joinNames.
        text += (text.empty() ? "" : "; ") + std::string("FAILED to write ") + joinNames(r.failed);
    }
    text += " in " + folder;
    if (!r.error.empty()) {
        text += " (" + r.error + ")";
    }
    if (!r.movedAside.empty()) {
        text += "; the damaged set found there was kept as " + r.movedAside + ".*";
    }
    return text;
}

// The station is held by reference, so it must outlive the service.
StationService::StationService(Station& station, ServiceSettings settings, ServiceLog log)
    : m_station(station), m_settings(std::move(settings)), m_log(std::move(log)) {}

void StationService::start() {
    // The schedule text is logged only when startAutoSaveSchedule returns one.
    const std::optional<std::string> nextAutoSave =
        startAutoSaveSchedule(m_station, m_settings.autoSave, m_settings.separators);
    if (nextAutoSave) {
        m_log(*nextAutoSave);
    }
}

void StationService::connected(const std::string& where) {
    m_connected = true;
    // A new connection starts with a fresh telnet state and no partial line, so nothing left over
    // from an earlier connection is joined to its first bytes.
    m_telnet.reset();
    m_station.decoder.resetPendingLine();
    m_log("connected to " + where);
}

void StationService::received(std::string_view bytes, std::string& replies) {
    m_bytes += static_cast<std::int64_t>(bytes.size());
    // Line ends are counted in the raw bytes, before the telnet filter removes anything.
    m_lines += std::count(bytes.begin(), bytes.end(), '\n');
    const std::string_view text = m_telnet.filter(bytes, replies);
    // The filter can consume every byte, for example pure telnet negotiation, and then the station
    // is not called.
    if (!text.empty()) {
        m_station.onFeedData(text);
    }
}

void StationService::connectFailed(const std::string& where, const std::string& reason,
                                   int retrySeconds) {
    m_connected = false;
    m_log("cannot connect to " + where + ": " + reason + "; next attempt in " +
          std::to_string(retrySeconds) + " s");
}

void StationService::lost(const std::string& where, const std::string& reason, int retrySeconds) {
    m_connected = false;
    // A line cut by the loss is not completed by the next connection's first bytes.
    m_station.decoder.resetPendingLine();
    m_log("feed lost (" + where + "): " + reason + "; reconnecting in " +
          std::to_string(retrySeconds) + " s");
}

void StationService::tick() {
    Decoder& d = m_station.decoder;
    m_rateLine = m_rates.updateRateStatus(d.msgsThisSecond, d.totalMsgs, d.ignoredMsgs);
    // The counter is incremented first, so with 60 the first status line comes on the 60th tick.
    if (++m_ticksSinceStatus >= m_settings.statusEveryTicks) {
        m_ticksSinceStatus = 0;
        m_log(m_rateLine + (m_connected ? " - feed connected" : " - feed NOT connected"));
    }

    HousekeepingInputs in;
    in.autoSave = m_settings.autoSave;
    in.separators = m_settings.separators;
    in.exportOutline = m_settings.exportOutline;
    const HousekeepingResult r = runHousekeeping(m_station, in);
    // Only a pass that ran and changed readability is logged. m_blacklistReadable starts true, so
    // a blacklist that stays unreadable is reported once, and its recovery is reported once.
    if (r.passed && r.blacklistReloaded != m_blacklistReadable) {
        m_blacklistReadable = r.blacklistReloaded;
        m_log(r.blacklistReloaded ? "blacklist " + m_station.blacklistFile() + " readable again"
                                  : r.blacklistError + "; keeping the one loaded before");
    }
    if (r.saved) {
        logSave(r);
    }
    if (!m_tickListeners.empty()) {
        // The time is read once, so every listener sees the same moment. It is not read at all
        // when no listener is registered.
        const LocalDateTime now = m_station.clock().now();
        for (const TickListener& listener : m_tickListeners) {
            listener(now);
        }
    }
}

void StationService::logSave(const HousekeepingResult& r) {
    // Each part ends in ';', e.g. "auto-save: plot files: wrote ...; outline written; coverage
    // cleared;" followed by the next-save text when there is one.
    std::string text = "auto-save:";
    if (r.plotFiles) {
        text += " plot files: " + describeSave(*r.plotFiles) + ";";
    }
    if (r.outlineWritten) {
        text += *r.outlineWritten ? " outline written;" : " outline FAILED;";
    }
    if (r.cleared) {
        text += " coverage cleared;";
    }
    if (r.clearRefused) {
        text += " not cleared: the save failed;";
    }
    if (r.nextAutoSave) {
        text += " " + *r.nextAutoSave;
    }
    m_log(text);
}

SaveResult StationService::stop(const std::string& why) {
    m_connected = false;
    const SaveResult r = m_station.savePlotFiles("");
    const Decoder& d = m_station.decoder;
    m_log("stopping (" + why + "): default plot files: " + describeSave(r) + "; received " +
          std::to_string(m_bytes) + " bytes in " + std::to_string(m_lines) + " lines, " +
          std::to_string(static_cast<std::uint32_t>(d.totalMsgs)) + " position messages (" +
          std::to_string(static_cast<std::uint32_t>(d.ignoredMsgs)) + " ignored)");
    return r;
}

} // namespace rizuzez
