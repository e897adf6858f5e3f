// "replay": decodes recorded base-station text through the live feed's chunk path.
// SPDX-License-Identifier: MIT
#include "app/blacklist.h"
#include "app/mappedfile.h"
#include "app/replayparts.h"
#include "app/station.h"
#include "cli/options.h"
#include "cli/stationoption.h"
#include "coverage/plotfiles.h"
#include "coverage/summary.h"
#include "feed/startstop.h"
#include "feed/textsniffer.h"
#include "maps/bandstyle.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace rizuzez::cli {
namespace {

// fstat of a recording beyond 2 GiB fails (EOVERFLOW) with 32-bit file offsets.
static_assert(sizeof(off_t) >= sizeof(std::int64_t),
              "recordings beyond 2 GiB need 64-bit file offsets: build with "
              "-D_FILE_OFFSET_BITS=64 (CMakeLists.txt does so on 32-bit systems)");

constexpr const char* Help =
    "usage: rizuzez-cli replay [--lat LAT --lon LON] [--filter NM|NEVER] [--blacklist FILE]\n"
    "                          [--log FILE] [--data-dir DIR] [--load] [--json] [-j N] [--] "
    "FILE...\n"
    "\n"
    "Decodes recorded base-station text (FILE, or - for standard input) into coverage seen\n"
    "from the station at LAT, LON (decimal degrees, north and east positive), then writes the\n"
    "default plot files rizuzez1.dat, .max and .hex into the data folder and prints a summary.\n"
    "Without --lat/--lon the station position comes from [homestation] of rizuzez.ini, then\n"
    "basestation.ini, in the data folder. With --load, a station that did not record the\n"
    "loaded plot is refused. An input in which no line of the first megabyte looks like text\n"
    "is decoded all the same, with a warning.\n"
    "\n"
    "  --filter NM|NEVER  ignore positions farther than NM nautical miles (default NEVER = 999)\n"
    "  --blacklist FILE   skip Mode-S IDs listed in FILE (blacklist format: 5 header lines)\n"
    "  --log FILE         append ignored positions to FILE; a full FILE (10 MB) becomes\n"
    "                     FILE.1, and FILE.3 the oldest kept: at most 40 MB in all\n"
    "  --data-dir DIR     data folder (default: rizuzez1 beside the program)\n"
    "  --load             start from the default plot in the data folder\n"
    "  --json             print one JSON object instead of the summary\n"
    "  -j, --jobs N       decode a large file in N pieces side by side (default: one per\n"
    "                     core); standard input and files under 4 MB are read in one piece\n";

// The size of each read() from a stream. The one buffer is reused for every chunk.
constexpr std::size_t ChunkBytes = 256 * 1024;
// Below this size per piece a file is decoded in one piece: threads would not pay.
constexpr long long MinPieceBytes = 2 * 1024 * 1024;

// Answers the loader's questions without a user: a reload is always confirmed and no other plot
// file is ever chosen.
struct AnswerYes final : PlotFileQuestions {
    bool confirmReload() override { return true; }
    std::optional<std::string> choosePlotFile(const std::string&) override { return std::nullopt; }
};

// Progress on stderr, at most one line a second. Each line begins with "\r", so it overwrites the
// previous one in place.
class Progress {
public:
    // The total counts only regular files; with nothing but streams it is 0 and the line shows
    // megabytes without a percentage.
    explicit Progress(long long totalBytes) : m_total(totalBytes) {}
    void update(long long doneBytes) {
        const auto now = std::chrono::steady_clock::now();
        // m_last starts at construction, so nothing is shown during the first second, and a short
        // replay prints no progress at all.
        if (now - m_last < std::chrono::seconds(1)) {
            return;
        }
        m_last = now;
        m_shown = true;
        if (m_total > 0) {
            // Shifting by 20 gives whole MiB, rounded down. For example, 3,500,000 of 10,485,760
            // bytes shows as "3 of 10 MB (33%)".
            std::fprintf(stderr, "\rreplay: %lld of %lld MB (%d%%)", doneBytes >> 20, m_total >> 20,
                         static_cast<int>(100.0 * static_cast<double>(doneBytes) /
                                          static_cast<double>(m_total)));
        } else {
            std::fprintf(stderr, "\rreplay: %lld MB", doneBytes >> 20);
        }
        std::fflush(stderr);
    }
    // Ends the progress line with a newline, but only if one was shown, so that the next message
    // starts on a fresh line.
    void finish() {
        if (m_shown) {
            std::fprintf(stderr, "\n");
            m_shown = false;
        }
    }

private:
    long long m_total;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    // Set by update() and cleared by finish(), so a second finish() writes nothing.
    bool m_shown = false;
};

// A stream (standard input, a pipe, a special file) decoded as it comes, as the live feed is.
void decodeStream(int fd, const std::string& name, Station& station, TextSniffer& sniffer,
                  Progress& progress, long long& done) {
    std::vector<char> buf(ChunkBytes);
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        // A read interrupted by a signal is simply retried and is not treated as an error.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw RuntimeFailure("cannot read " + name + ": " + std::strerror(errno));
        }
        // A read of zero bytes is the end of the stream.
        if (n == 0) {
            break;
        }
        const std::string_view chunk(buf.data(), static_cast<std::size_t>(n));
        // The sniffer sees every chunk of a stream, not only the first megabyte, before the
        // station decodes the same bytes.
        sniffer.feed(chunk);
        station.onFeedData(chunk);
        // done is shared across all inputs through the reference, so progress and the final byte
        // count add up over files.
        done += n;
        progress.update(done);
    }
    // The stream ended: whatever follows its last line break is a complete last line.
    station.decoder.flushPendingLine();
}

} // namespace

// Configures the decoder from the options, opens every input, takes the folder lock, optionally
// loads the default plot, then decodes the inputs in command-line order into one station, saves
// and reports. Exits 0 only when the save succeeded, otherwise 1.
int replayCommand(const std::vector<std::string>& args) {
    const Options opt(args, {"lat", "lon", "filter", "blacklist", "log", "data-dir", "j", "jobs"},
                      {"load", "json", "help"});
    if (opt.has("help")) {
        printHelp(Help);
        return ExitOk;
    }
    if (opt.positional().empty()) {
        throw UsageError("no input file (use - for standard input)");
    }
    // hardware_concurrency() may return 0 when it is unknown; the max keeps at least one piece.
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // When both --jobs and -j are given, --jobs wins.
    if (const auto j = opt.value("jobs") ? opt.value("jobs") : opt.value("j")) {
        char* end = nullptr;
        const long n = std::strtol(j->c_str(), &end, 10);
        // strtol must consume the whole text and land in 1..256. For example, "4x" stops at 'x'
        // and "0" is below range, so both are refused.
        if (j->empty() || *end != '\0' || n < 1 || n > 256) {
            throw UsageError("-j needs a number of pieces from 1 to 256, not \"" + *j + "\"");
        }
        jobs = static_cast<int>(n);
    }
    SystemClock clock;
    Station station(clock);
    station.dataDir = opt.value("data-dir").value_or(defaultDataDir());
    const StationPosition home = stationPosition(opt, station.dataDir);
    station.decoder.setHome(home.lat, home.lon);
    // 999 NM is the value that stands for NEVER.
    station.decoder.filterRange = opt.has("filter") ? parseFilter(*opt.value("filter")) : 999.0;
    // A blacklist that cannot be loaded stops the command before any input is opened, with the
    // loader's reason as the message.
    if (const auto bl = opt.value("blacklist")) {
        std::string why;
        auto text = loadBlacklist(*bl, &why);
        if (!text) {
            throw UsageError(why);
        }
        station.decoder.blacklist = std::move(*text);
    }
    // The log is created up front, so an unwritable path fails here with errno's text rather than
    // silently during decoding.
    if (const auto log = opt.value("log")) {
        if (!createLogIfMissing(*log)) {
            throw UsageError("cannot open the log " + *log + ": " + std::strerror(errno));
        }
        station.decoder.ignoredLog = *log;
        station.decoder.logIgnored = true;
    }

    // Open every input before decoding anything: a typo fails fast with nothing written.
    std::vector<int> fds;
    std::vector<long long> sizes; // of regular files; -1 for anything else
    long long totalBytes = 0;
    for (const std::string& name : opt.positional()) {
        // "-" is standard input, which is never opened here and so is never closed below.
        const int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        // errno then comes from whichever of open() or fstat() failed.
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            throw UsageError("cannot read " + name + ": " + std::strerror(errno));
        }
        // Opening a directory read-only succeeds on POSIX, so only the fstat check catches it, and
        // EISDIR supplies the message.
        if (S_ISDIR(st.st_mode)) {
            throw UsageError("cannot read " + name + ": " + std::strerror(EISDIR));
        }
        // Only regular files have a known size, so only they add to the progress total.
        if (S_ISREG(st.st_mode)) {
            totalBytes += st.st_size;
        }
        fds.push_back(fd);
        sizes.push_back(S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1);
    }
    // The folder is made before it is locked and before anything is loaded from it or saved to it.
    ensureFolder(station.dataDir);
    // Held to the end: the load may finish or tidy an interrupted save, and the replay saves.
    const DataDirLock lock = lockDataFolder(station.dataDir, "replay");
    if (opt.has("load")) {
        AnswerYes yes;
        const LoadResult loaded = station.loadPlotFiles("", yes);
        // A damaged default plot is a warning only: the replay goes on from an empty table.
        if (loaded.datDamaged) {
            std::fprintf(stderr, "rizuzez-cli replay: the default plot is damaged; starting "
                                 "empty (it is moved aside, not overwritten, when saving)\n");
        }
        // The first differing file is named, or "?" when the loader listed none.
        if (loaded.mixedSet) {
            std::fprintf(stderr,
                         "rizuzez-cli replay: the default plot's files are not from one save "
                         "(%s differs from the record of its last save)\n",
                         loaded.strangers.empty() ? "?" : loaded.strangers.front().c_str());
        }
        // Checked only after the load, since it compares the loaded table with the station
        // position.
        requireStationFits(station.coverage.table, home, dataPath(station.dataDir, "rizuzez1.dat"));
    }

    // Timing starts after setup and loading, so the reported seconds cover decoding only.
    const auto started = std::chrono::steady_clock::now();
    Progress progress(totalBytes);
    long long done = 0;
    // All inputs decode into the same station, so coverage from later files adds to that of
    // earlier ones.
    for (std::size_t i = 0; i < fds.size(); ++i) {
        const std::string& name = opt.positional()[i];
        // A fresh sniffer for each input, so the binary-file warning is judged per file.
        TextSniffer sniffer;
        // A regular file is decoded in place, a large one in pieces side by side; standard
        // input, other streams and a file beyond half the address space (on a 32-bit board)
        // as they come.
        const bool mappable = sizes[i] > 0 && static_cast<unsigned long long>(sizes[i]) <=
                                                  std::numeric_limits<std::size_t>::max() / 2;
        // The message is the one given if the mapped file shrinks while it is read. Non-mappable
        // inputs get size 0, and mapped() then sends them down the stream path.
        const MappedFile mapped(fds[i], mappable ? static_cast<std::size_t>(sizes[i]) : 0,
                                "rizuzez-cli replay: read error on " + name +
                                    ": the file shrank while it was read; nothing was saved");
        if (mapped.mapped()) {
            const std::string_view text = mapped.text();
            // Only the first WindowBytes of a mapped file are sniffed, whereas a stream's sniffer
            // sees every chunk.
            sniffer.feed(text.substr(0, TextSniffer::WindowBytes));
            // One piece per 2 MiB, at least 1 and at most the job count. For example, a 10 MiB
            // file with 8 jobs gives 5 pieces, and a 3.9 MiB file gives 1, which is why files
            // under 4 MB are read in one piece.
            const int pieces =
                static_cast<int>(std::clamp<long long>(sizes[i] / MinPieceBytes, 1, jobs));
            std::string error;
            // Bytes decoded from earlier inputs, so the callback's count within this file becomes
            // a running total.
            const long long before = done;
            // The progress callback gets the bytes done in this file, and each decoded stretch is
            // handed back to the mapping.
            if (!decodeInParts(
                    text, station.decoder, pieces,
                    [&](std::size_t n) { progress.update(before + static_cast<long long>(n)); },
                    error, [&](std::string_view stretch) { mapped.release(stretch); })) {
                // Thrown before the save, so a failed decode writes no plot files.
                throw RuntimeFailure(error);
            }
            // The whole file counts as done once decodeInParts has returned.
            done += sizes[i];
        } else {
            decodeStream(fds[i], name, station, sniffer, progress, done);
        }
        // Only a warning: the input has already been decoded. finish() first ends the progress
        // line so the warning starts on its own line.
        if (!sniffer.looksLikeText()) {
            progress.finish();
            std::fprintf(stderr,
                         "rizuzez-cli replay: warning: %s does not look like base-station text "
                         "(no line in its first megabyte is text); is it a binary file?\n",
                         name.c_str());
        }
        if (fds[i] != STDIN_FILENO) {
            ::close(fds[i]);
        }
    }
    progress.finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The plot is always saved once every input has been decoded. A failed save is reported but
    // the summary is still printed.
    const SaveResult saved = station.savePlotFiles("");
    if (!saved.saved()) {
        std::fprintf(stderr, "rizuzez-cli replay: the plot was not saved: %s\n",
                     saved.error.c_str());
    }
    // The damaged plot's new base name, printed with ".*" because several files share it.
    if (!saved.movedAside.empty()) {
        std::fprintf(stderr, "rizuzez-cli replay: the damaged plot found there was kept as %s.*\n",
                     saved.movedAside.c_str());
    }

    const Coverage& cov = station.coverage;
    const CoverageSummary summary = summarize(cov.table);
    const Decoder& d = station.decoder;
    // One JSON object on stdout instead of the text summary. cells_filled_per_band holds each
    // band's bearingsFilled.
    if (opt.has("json")) {
        nlohmann::json j;
        j["total_msgs"] = d.totalMsgs;
        j["ignored_msgs"] = d.ignoredMsgs;
        j["cells_filled"] = summary.cellsFilled;
        nlohmann::json perBand = nlohmann::json::array();
        for (int b = 0; b < BandCount; ++b) {
            perBand.push_back(summary.bands[b].bearingsFilled);
        }
        j["cells_filled_per_band"] = perBand;
        j["bearings_filled"] = summary.bands[AllBands].bearingsFilled;
        j["max"] = {{"dist", cov.furthest.distance},
                    {"trk", cov.furthest.track},
                    {"lat", cov.furthest.lat},
                    {"lon", cov.furthest.lon},
                    {"alt", cov.furthest.altitude}};
        j["mode_s_id"] = cov.texts.modeSId;
        // Bytes read over all inputs, mapped and streamed.
        j["bytes"] = done;
        j["seconds"] = seconds;
        j["data_dir"] = station.dataDir;
        j["files_written"] = saved.written;
        j["saved"] = saved.saved();
        if (!saved.saved()) {
            j["save_error"] = saved.error;
        }
        // dump(2) indents the object by two spaces.
        std::printf("%s\n", j.dump(2).c_str());
    } else {
        std::printf("Position messages: %d (ignored beyond %.0f NM: %d)\n", d.totalMsgs,
                    d.filterRange, d.ignoredMsgs);
        for (int b = 0; b < BandCount; ++b) {
            std::printf("Band %d (%s): %3d bearings, furthest %.1f NM\n", b, BandCaptions[b],
                        summary.bands[b].bearingsFilled, summary.bands[b].furthestNm);
        }
        std::printf("All bands: %d of 360 bearings\n", summary.bands[AllBands].bearingsFilled);
        // A furthest distance of 0 means no contact was recorded.
        if (cov.furthest.distance > 0.0) {
            std::printf("Furthest contact: %s at %.1f NM, track %.1f, %.4f %.4f, %.0f ft\n",
                        cov.texts.modeSId.empty() ? "(no ID)" : cov.texts.modeSId.c_str(),
                        cov.furthest.distance, cov.furthest.track, cov.furthest.lat,
                        cov.furthest.lon, cov.furthest.altitude);
        } else {
            std::printf("Furthest contact: none\n");
        }
        if (saved.saved()) {
            std::printf("Plot saved to %s (%zu files)\n", station.dataDir.c_str(),
                        saved.written.size());
        } else {
            std::printf("Plot NOT saved to %s: %s\n", station.dataDir.c_str(), saved.error.c_str());
        }
    }
    // The exit status reflects only the save: decoding problems that did not throw, such as a
    // binary-looking input, still give 0.
    return saved.saved() ? 0 : 1;
}

} // namespace rizuzez::cli
