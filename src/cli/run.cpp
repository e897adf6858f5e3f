// "run": the station as a headless service: connects to the base-station port on its own,
// keeps the coverage, saves on schedule and on SIGTERM/SIGINT/SIGHUP.
// SPDX-License-Identifier: MIT
#include "app/config.h"
#include "app/rangeoutline.h"
#include "app/service.h"
#include "app/serviceloop.h"
#include "app/startup.h"
#include "cli/feedlink.h"
#include "cli/options.h"
#include "cli/stationoption.h"
#include "cli/stopsignals.h"
#include "feed/coord.h"
#include "feed/reconnect.h"
#include "feed/startstop.h"
#include "geodesy/trigo.h"
#include "maps/horizon.h"
#include "maps/outline.h"
#include "web/stationpage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace rizuzez::cli {
namespace {
namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The web page's port: not one of the receiver software's usual ones (dump1090/readsb
// 30001-30005 and 30104, their maps on 80 or 8080, tar1090 and graphs1090 on 80, piaware
// 30105-30106, fr24feed 8754, planefinder 30053).
constexpr std::uint16_t DefaultWebPort = 8474;

// Written to stdout with fputs for --help, returning 0.
constexpr const char* Help =
    "usage: rizuzez-cli run [--data-dir DIR] [--host H] [--port P] [--lat LAT --lon LON]\n"
    "                       [--filter NM|NEVER] [--autosave OFF|1h|6h|12h|24h]\n"
    "                       [--no-plot-save] [--no-outline-save] [--clear-on-save]\n"
    "                       [--load|--no-load] [--clean-up] [--tar1090-dir DIR]\n"
    "                       [--http [ADDR:]PORT|off] [--tile-url URL|none]\n"
    "                       [--tile-attribution HTML] [--horizon FILE]\n"
    "\n"
    "Runs the station without a window: connects to the base-station port, records the\n"
    "coverage, reloads the blacklist every minute, writes the timed plot and outline files on\n"
    "the auto-save schedule, and writes the default plot files when stopped by SIGTERM,\n"
    "SIGINT or SIGHUP. A lost or silent feed (no byte for 120 s) is reconnected after 1 s,\n"
    "doubling up to 60 s while it stays away. Each connect, loss and save is one line on\n"
    "stderr, and the message rate and totals once a minute.\n"
    "\n"
    "Settings come from the window's rizuzez.ini in the data folder (the station position\n"
    "from basestation.ini when rizuzez.ini has none); the options override them and are not\n"
    "written back. Without a usable station position the service does not start (status 2).\n"
    "\n"
    "  --data-dir DIR     data folder (default: rizuzez1 beside the program, else\n"
    "                     $XDG_DATA_HOME/Rizuzez/rizuzez1); outline files go to DIR/outlines\n"
    "  --host H --port P  the base-station port (default: rizuzez.ini, else 127.0.0.1 30003)\n"
    "  --lat, --lon       station position in decimal degrees, north and east positive\n"
    "  --filter NM|NEVER  ignore positions farther than NM nautical miles (NEVER = 999)\n"
    "  --autosave I       timed saves: OFF, or every 1h, 6h, 12h or 24h\n"
    "  --no-plot-save     timed saves write no plot files\n"
    "  --no-outline-save  timed saves write no outline file\n"
    "  --clear-on-save    clear the coverage after each timed save\n"
    "  --load, --no-load  start from the default plot in the data folder (default: --load)\n"
    "  --clean-up         empty cells beyond the filter range found in the loaded plot\n"
    "  --tar1090-dir DIR  keep DIR/multiOutline.json up to date (every 60 s, replaced\n"
    "                     whole): tar1090's data folder, with multiOutline = true in its\n"
    "                     config.js\n"
    "  --http [ADDR:]PORT the station's web page and its JSON (default 127.0.0.1:8474);\n"
    "                     another address must be given explicitly ([::1]:PORT for IPv6).\n"
    "                     The page is read-only and has no login. off: no web page\n"
    "  --tile-url URL     the map's tile server, a {z}/{x}/{y} template (default\n"
    "                     OpenStreetMap's standard tiles); none: outlines on a plain map\n"
    "  --tile-attribution HTML  the tile server's attribution shown on the map\n"
    "  --horizon FILE     the site's theoretical range (upintheair.json rings, altitudes in\n"
    "                     metres): the page's plot and map draw the ring of the band shown\n"
    "\n"
    "Exit status: 0 when stopped with the default plot saved, 1 when that save failed, 2 for\n"
    "a bad option or setting, or a data folder that another program is writing (nothing is\n"
    "recorded then).\n";

// The time the station sees. Normally the system's local time; for long-run tests a clock
// that moves one second per tick, so that a day of timed saves passes in minutes.
class ServiceClock final : public Clock {
public:
    // m_system is declared before m_base, so it already exists when m_base takes its time. This
    // order must be kept.
    explicit ServiceClock(bool stepped) : m_stepped(stepped), m_base(toDays(m_system.now())) {}
    // Stepped time is the start time plus one second per tick, counted in days. For example, 3600
    // ticks add 3600 / 86400 = 0.041667 days, one hour.
    LocalDateTime now() const override {
        return m_stepped ? fromDays(m_base + static_cast<double>(m_ticks) / 86400.0)
                         : m_system.now();
    }
    // Called once before each service tick. It moves only the stepped time and has no effect on
    // the system clock's reading.
    void tick() { ++m_ticks; }

private:
    SystemClock m_system;
    bool m_stepped;
    double m_base;
    // Ticks since start; only used when stepped.
    long long m_ticks = 0;
};

// Start-up answers from the options: the reload question by --load/--no-load. The clean-up
// is done afterwards, against the filter the options give.
struct ServiceAnswers final : StartupQuestions {
    // Set from --no-load before start-up, so that the reload question is answered by the options.
    bool reload = true;
    bool confirmReload() override { return reload; }
    std::optional<std::string> choosePlotFile(const std::string&) override { return std::nullopt; }
    // Always no, so start-up never cleans by itself; --clean-up does it later against the filter
    // from the options.
    bool confirmCleanUp(std::int32_t, const std::string&) override { return false; }
};

// XDG_DATA_HOME is used only when it is an absolute path, as the XDG base-directory rules require;
// otherwise HOME/.local/share/Rizuzez. Empty when neither variable is usable.
std::string userDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return (fs::path(xdg) / "Rizuzez").string();
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return (fs::path(home) / ".local" / "share" / "Rizuzez").string();
    }
    return {};
}

// The --autosave choices and how the start-up line names them.
struct AutoSaveChoice {
    AutoSavePeriod period;
    // Compared after the option text is lowered, so "OFF" and "1H" match.
    const char* option;  // as given to --autosave, in any case
    const char* summary; // in the start-up line
};
// EveryPass has no option text, so --autosave cannot choose it, but a period taken from the
// settings file can still be summarised.
constexpr AutoSaveChoice AutoSaveChoices[] = {
    {AutoSavePeriod::Off, "off", "off"},
    {AutoSavePeriod::OneHour, "1h", "every 1 hour"},
    {AutoSavePeriod::SixHours, "6h", "every 6 hours"},
    {AutoSavePeriod::TwelveHours, "12h", "every 12 hours"},
    {AutoSavePeriod::TwentyFourHours, "24h", "every 24 hours"},
    {AutoSavePeriod::EveryPass, nullptr, "at every pass (no interval checked)"},
};

AutoSavePeriod autoSaveOption(const std::string& text) {
    std::string t = text;
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const AutoSaveChoice& c : AutoSaveChoices) {
        if (c.option != nullptr && t == c.option) {
            return c.period;
        }
    }
    // Reached when no entry's option matched, including for EveryPass, whose option text is null.
    throw UsageError("--autosave: expected OFF, 1h, 6h, 12h or 24h, got '" + text + "'");
}

// Builds the start-up line's wording from the table. For example, six hours with plot files, no
// outline and clearing gives "every 6 hours (plot, no outline, clear)".
std::string autoSaveSummary(const AutoSaveSettings& a) {
    std::string s;
    for (const AutoSaveChoice& c : AutoSaveChoices) {
        // There is no break, so the last matching entry wins. A period missing from the table
        // leaves s empty.
        if (c.period == a.period) {
            s = c.summary;
        }
    }
    // Off gets no parenthesis, since the flags mean nothing without timed saves.
    if (a.period == AutoSavePeriod::Off) {
        return s;
    }
    s += std::string(" (") + (a.plotFiles ? "plot" : "no plot") +
         (a.outline ? ", outline" : ", no outline") + (a.clearAfter ? ", clear" : "") + ")";
    return s;
}

struct WebPageOptions {
    HttpSettings http;
    SiteSettings site;
};

// --http, --tile-url, --tile-attribution; nullopt for --http off.
std::optional<WebPageOptions> webPageOptions(const Options& opt) {
    WebPageOptions w;
    // The default port is set before --http is read; a parsed --http replaces the whole http
    // setting, address and port.
    w.http.port = DefaultWebPort;
    // Read even with the page off: a damaged file is told at once, not when the page is
    // turned on weeks later.
    if (const auto path = opt.value("horizon")) {
        // A damaged horizon file is a usage error, so the service does not start on it.
        try {
            w.site.horizon = loadHorizonFile(*path);
        } catch (const HorizonError& e) {
            throw UsageError(std::string("theoretical range ") + e.what());
        }
    }
    if (const auto h = opt.value("http")) {
        // Only the exact lower-case "off" turns the page off; anything else must parse as an
        // address and port.
        if (*h == "off") {
            return std::nullopt;
        }
        try {
            w.http = parseHttpListen(*h);
        } catch (const std::invalid_argument& e) {
            throw UsageError("--http: " + std::string(e.what()));
        }
    }
    if (const auto t = opt.value("tile-url")) {
        // "none" leaves the URL empty, which means outlines on a plain map. Any other value must
        // give a tile origin.
        w.site.tileUrl = *t == "none" ? std::string() : *t;
        if (!w.site.tileUrl.empty() && tileOrigin(w.site.tileUrl).empty()) {
            throw UsageError("--tile-url: expected an http:// or https:// URL template or none");
        }
    }
    if (const auto a = opt.value("tile-attribution")) {
        w.site.tileAttribution = *a;
    }
    return w;
}

// The page is a view: when its port cannot be had, the station records on without it.
std::unique_ptr<StationWebPage> startWebPage(const WebPageOptions& w, const std::string& dataDir,
                                             const std::function<void(const std::string&)>& log) {
    // A port that cannot be had throws runtime_error from start(). It is logged and nullptr
    // returned, so the station keeps recording without the page.
    auto page = std::make_unique<StationWebPage>(dataDir, w.site, w.http);
    try {
        page->start();
    } catch (const std::runtime_error& e) {
        log(std::string("web page: ") + e.what() + "; running without it");
        return nullptr;
    }
    // An IPv6 address contains ':' and needs brackets in a URL, so "::1" is shown as "[::1]".
    const std::string host =
        w.http.address.find(':') != std::string::npos ? "[" + w.http.address + "]" : w.http.address;
    // The logged URL uses the port the page reports, after start() has succeeded.
    log("web page: http://" + host + ":" + std::to_string(page->port()) + "/" +
        (w.site.horizon
             ? "; theoretical range of " + std::to_string(w.site.horizon->rings.size()) + " rings"
             : ""));
    return page;
}

} // namespace

// Checks the options, locks the data folder, runs the start-up, then lets the options override the
// settings. It checks feed and position, starts the service and the optional web page, and runs
// the loop until a stop signal or a poll failure. Returns 0 only when stopped by a signal with the
// default plot saved.
int runCommand(const std::vector<std::string>& args) {
    const Options opt(args,
                      {"data-dir", "host", "port", "lat", "lon", "filter", "autosave", "tick-ms",
                       "tar1090-dir", "http", "tile-url", "tile-attribution", "horizon"},
                      {"no-plot-save", "no-outline-save", "clear-on-save", "load", "no-load",
                       "clean-up", "help"});
    if (opt.has("help")) {
        std::fputs(Help, stdout);
        return 0;
    }
    if (!opt.positional().empty()) {
        throw UsageError("unexpected argument '" + opt.positional().front() + "'");
    }
    // Both flags together would contradict each other, so that is refused rather than letting one
    // win.
    if (opt.has("load") && opt.has("no-load")) {
        throw UsageError("--load and --no-load exclude each other");
    }
    // Both coordinates must come from the same place, the options or the settings.
    if (opt.has("lat") != opt.has("lon")) {
        throw UsageError("--lat and --lon go together");
    }
    // Hidden, for long-run tests: a tick every N ms of real time, each moving the station's
    // clock on by one second.
    std::optional<int> tickMs;
    if (const auto t = opt.value("tick-ms")) {
        // Parsed as a decimal and then required to be whole, so "2.5" and "0" are both refused.
        const double v = parseDecimal(*t, '.');
        if (v < 1.0 || v > 1000.0 || v != std::floor(v)) {
            throw UsageError("--tick-ms: expected a whole number from 1 to 1000");
        }
        tickMs = static_cast<int>(v);
    }
    std::optional<double> filterOption;
    if (const auto f = opt.value("filter")) {
        filterOption = parseFilter(*f);
    }
    std::optional<std::int32_t> portOption;
    if (const auto p = opt.value("port")) {
        const std::optional<std::int32_t> v = parseIniInteger(*p);
        // A port must be a parsable integer from 1 to 65535; "0" and "70000" are refused.
        if (!v || *v < 1 || *v > 65535) {
            throw UsageError("--port: expected a TCP port from 1 to 65535, got '" + *p + "'");
        }
        portOption = v;
    }
    if (const auto h = opt.value("host"); h && h->empty()) {
        throw UsageError("--host: empty host name");
    }
    // Parsed before the signals are installed, so a bad web or horizon option ends the command
    // before anything runs.
    const std::optional<WebPageOptions> web = webPageOptions(opt);

    // From here on a stop request is honoured: it ends the loop before the first wait.
    installStopSignals({SIGTERM, SIGINT, SIGHUP});

    // The clock is stepped only when --tick-ms was given.
    ServiceClock clock(tickMs.has_value());
    Station station(clock);
    // A '.' separator, as the options' coordinates use.
    station.setDecimalSeparator('.');
    ServiceAnswers answers;
    // Set before the start-up so its reload question gets the options' answer.
    answers.reload = !opt.has("no-load");
    DataFolders folders;
    if (const auto d = opt.value("data-dir")) {
        if (d->empty()) {
            throw UsageError("--data-dir: empty folder name");
        }
        folders = useDataDir(*d);
    } else {
        // The user folder may be empty when neither XDG_DATA_HOME nor HOME is usable.
        folders = setUpDataDir(programDir(), userDataDir());
    }
    if (!folders.usable) {
        throw UsageError("cannot write to the data folder " + folders.dataDir);
    }
    // Before the start-up's load, which may finish or tidy an interrupted save: a second
    // program on the folder would overwrite this one's saves or delete its temporaries.
    const DataDirLock lock = lockDataFolder(folders.dataDir, "run");
    // Another program holds the folder: the refusal becomes a usage error, exit status 2, and
    // nothing is recorded.
    if (!lock.held()) {
        throw UsageError(lock.refusal());
    }
    StartupResult started = runStartupIn(station, folders, answers);
    if (!started.configProblem.empty()) {
        // A broken configuration stops the service at start instead of letting it run on default
        // settings.
        throw UsageError(started.configProblem); // not weeks on the defaults' feed
    }
    Settings& s = started.settings;

    // Options override the configuration.
    if (const auto h = opt.value("host")) {
        s.ip = *h;
    }
    if (portOption) {
        s.telnetPort = *portOption;
    }
    // Checked after the overrides, so the feed host may come from either the options or the file.
    if (s.ip.empty()) {
        throw UsageError("no feed host: give --host or set ip in [telnet] of " +
                         configPath(station.dataDir));
    }
    // A port read from the file gets the same 1..65535 check as --port.
    if (s.telnetPort < 1 || s.telnetPort > 65535) {
        throw UsageError("port " + std::to_string(s.telnetPort) + " in " +
                         configPath(station.dataDir) + " is not a TCP port (1 to 65535)");
    }
    // The position as the window's START takes it, and within range besides, which the window
    // does not check but a service cannot show to anybody before running for weeks on it.
    if (!opt.has("lat") && (s.latitude.empty() || s.longitude.empty())) {
        throwNoStationPosition(station.dataDir);
    }
    // The path passed names the file the position actually came from, so an error points to
    // basestation.ini when the fallback was used.
    const StationPosition home =
        opt.has("lat")
            ? checkedStationPosition(*opt.value("lat"), *opt.value("lon"), "--lat/--lon",
                                     PositionSource::Options)
            : checkedStationPosition(s.latitude, s.longitude,
                                     started.homeFromFallback ? homeFallbackPath(station.dataDir)
                                                              : configPath(station.dataDir),
                                     PositionSource::SettingsFile);
    const double lat = home.lat, lon = home.lon;
    // Overrides the filter only after start-up, so --filter wins over the settings.
    if (filterOption) {
        station.decoder.filterRange = *filterOption;
    }
    // The autosave flags each change one field and leave the others as the settings gave them.
    if (const auto a = opt.value("autosave")) {
        s.autoSave.period = autoSaveOption(*a);
    }
    if (opt.has("no-plot-save")) {
        s.autoSave.plotFiles = false;
    }
    if (opt.has("no-outline-save")) {
        s.autoSave.outline = false;
    }
    if (opt.has("clear-on-save")) {
        s.autoSave.clearAfter = true;
    }
    // Each line is stamped with the station's clock, so a stepped clock shows stepped times.
    // stderr is flushed after every line.
    auto log = [&clock](const std::string& line) {
        std::fprintf(stderr, "%s %s\n", formatLogTimestamp(clock.now()).c_str(), line.c_str());
        std::fflush(stderr);
    };
    if (!started.blacklistLoaded) {
        // A missing blacklist is only logged; the service runs on with no blacklist.
        log(started.blacklistError + "; no Mode-S ID is blacklisted until it can be read");
    }

    // The clean-up of the start-up, against the filter now in force; like the window's, it
    // runs before the station position is set.
    if (opt.has("clean-up")) {
        // A copy is cleaned, so the live table is replaced only when cells were actually emptied,
        // and then its furthest contact is recomputed.
        auto cleaned = std::make_unique<PlotTable>(station.coverage.table);
        const std::int32_t n =
            clearBeyondRange(*cleaned, station.decoder.filterRange, station.decoder.homeLat(),
                             station.decoder.homeLon());
        if (n > 0) {
            station.coverage.table = *cleaned;
            recomputeFurthest(station.coverage.table, station.coverage.furthest,
                              station.decoder.homeLat(), station.decoder.homeLon());
        }
        // Logged even when nothing was emptied, so the clean-up's run shows in the log.
        log("clean-up: " + std::to_string(n) + " cells beyond the filter range emptied");
    }

    // START: position, log file, schedule.
    station.decoder.setHome(lat, lon);
    // The ignored-positions log is used only when the settings ask for one.
    if (s.logfile) {
        station.decoder.ignoredLog = station.ignoredLogFile();
        station.decoder.logIgnored = true;
        createLogIfMissing(station.decoder.ignoredLog); // a log that cannot be made loses its lines
    }
    ServiceSettings serviceSettings;
    serviceSettings.autoSave = s.autoSave;
    const std::string outlinesDir = started.folders.outlinesDir;
    // The folder is captured by value and the station by reference, and the station outlives the
    // service. Timed outline files are named by the station's clock.
    serviceSettings.exportOutline = [&station, outlinesDir] {
        std::error_code ec;
        // A folder that cannot be made is not an error here; writeOutlineFile's result reports the
        // failure.
        fs::create_directories(outlinesDir, ec);
        return writeOutlineFile(
            outlineFilePath(outlinesDir, OutlineKind::Timed, station.clock().now()),
            station.coverage.table, station.decoder.homeLat(), station.decoder.homeLon(),
            station.decimalSeparator());
    };
    StationService service(station, serviceSettings, log);

    char filterText[32];
    std::snprintf(filterText, sizeof filterText, "%.0f NM", station.decoder.filterRange);
    // Checked in order: reloaded, damaged, then no plot found or reload declined by --no-load.
    std::string reloadText = started.reload.datLoaded ? "default plot reloaded"
                             : started.reload.datDamaged
                                 ? "default plot DAMAGED, starting empty (it is moved aside, not "
                                   "overwritten, at the first save)"
                             : answers.reload ? "no default plot, starting empty"
                                              : "not reloading the default plot";
    if (started.reload.completedInterruptedSave) {
        reloadText += " (after finishing its interrupted save)";
    }
    if (started.reload.mixedSet) {
        reloadText += " (its files are not from one save: " + started.reload.strangers.front() +
                      " differs from the record of its last save)";
    }
    char homeText[64];
    // Five decimals, the precision shown in the start-up line.
    std::snprintf(homeText, sizeof homeText, "%.5f %.5f", lat, lon);
    // The feed connection is handed the stop signals' wake descriptor.
    FeedLink link(s.ip, std::to_string(s.telnetPort), std::chrono::seconds(ConnectTimeoutSeconds),
                  stopWakeFd());
    // The filter is shown as NEVER when it is exactly 999 NM.
    log("rizuzez-cli run: data folder " + station.dataDir + "; " + reloadText + "; station " +
        homeText + "; filter " + (station.decoder.filterRange == 999.0 ? "NEVER" : filterText) +
        "; auto-save " + autoSaveSummary(s.autoSave) + "; feed " + link.where() +
        (tickMs ? "; stepped clock, a tick every " + std::to_string(*tickMs) + " ms" : ""));
    // Started before the web page, so the page's first snapshot sees a running service.
    service.start();

    // The web page: a snapshot now and after every tick of the service.
    std::unique_ptr<StationWebPage> page;
    if (web) {
        page = startWebPage(*web, station.dataDir, log);
    }
    if (page) {
        const auto startedAt = std::chrono::steady_clock::now();
        // Uptime is counted from the page's start on the steady clock, in whole seconds.
        auto publish = [&, startedAt] {
            const auto up = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::steady_clock::now() - startedAt);
            page->publish(station, service,
                          {link.where(), s.autoSave.period == AutoSavePeriod::Off, up.count()});
        };
        // One snapshot at once, then one after every tick of the service.
        publish();
        service.addTickListener([publish](const LocalDateTime&) { publish(); });
    }

    ServiceLoopSettings loopSettings;
    // One tick a second normally, or every --tick-ms milliseconds with the stepped clock.
    loopSettings.tickPeriod = milliseconds(tickMs.value_or(1000));
    std::optional<RangeOutlineSchedule> rangeOutline;
    if (const auto d = opt.value("tar1090-dir")) {
        rangeOutline.emplace(*d);
    }
    // The clock is moved on before each tick, so the tick and the tar1090 outline see the new
    // time.
    loopSettings.beforeTick = [&] {
        clock.tick();
        if (rangeOutline) {
            const std::string line = rangeOutline->tick(
                station.coverage.table, station.decoder.homeLat(), station.decoder.homeLon());
            if (!line.empty()) {
                log(line);
            }
        }
    };
    const SystemSteadyClock steady;
    ServiceLoop loop(service, link, steady, loopSettings);
    // The loop ends when a stop signal has arrived, or on its own when polling fails.
    const ServiceLoopEnd end = loop.run([] { return stopSignal() != 0; });
    // Only an end not asked for is logged, with the loop's reason.
    if (!end.stopRequested) {
        log(end.reason);
    }

    // The feed and the page are stopped first, so no data or request arrives during the final
    // save.
    link.close();
    if (page) {
        page->stop();
    }
    const SaveResult saved =
        service.stop(end.stopRequested ? signalName(stopSignal()) : "poll failed");
    // Even a successful save returns 1 when the loop ended through a poll failure.
    return saved.saved() && end.stopRequested ? 0 : 1;
}

} // namespace rizuzez::cli
