// "rizuzez-cli run" as a process against a real TCP server on 127.0.0.1: refusals, recording
// and the save on SIGTERM, and the reconnect after the server restarts.
// SPDX-License-Identifier: MIT
#include "coverage/plotdata.h"
#include "coverage/plotfiles.h"
#include "support/cliprocess.h"
#include "support/fakeclock.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace rizuzez;
using namespace rizuzez::testing;
using namespace std::chrono_literals;

namespace {

// Upper bound for every wait on the service in this file: the accept poll, the sync loop and the
// outline loop. 15s / 1ms gives the 15000 ms that poll takes.
constexpr auto Patience = 15s;

// The service as a child process; its output goes to files beginning with `outputs`.
std::vector<std::string> runArgs(std::vector<std::string> args) {
    // Puts the subcommand first so callers pass only options; for example {"--lat", "51"} becomes
    // {"run", "--lat", "51"}.
    args.insert(args.begin(), "run");
    return args;
}

// A base-station port with one client at a time.
class FeedServer {
public:
    // Port 0 lets the kernel pick a free port, which getsockname reads back below. A nonzero port
    // binds a known one, as the reconnect test does with the first server's port.
    explicit FeedServer(std::uint16_t port = 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // SO_REUSEADDR lets a second server bind the same port right after the first one closed,
        // even while the closed connection still lingers in TIME_WAIT.
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        // Loopback only, so the listening port is reachable only from this host.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_fd, 4) != 0) {
            // Records a test failure without throwing, so the object is still constructed and the
            // test goes on.
            ADD_FAILURE() << "cannot listen on port " << port << ": " << std::strerror(errno);
        }
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        // With port 0 this is the kernel's choice, and it is the value the tests pass to the
        // service as --port.
        m_port = ntohs(a.sin_port);
    }
    ~FeedServer() {
        // The client goes first, then the listening socket. Afterwards the service sees its
        // connection closed and the port refusing until a new server binds it.
        dropClient();
        ::close(m_fd);
    }
    // Copying would leave two objects closing the same descriptors.
    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    // The real bound port, never 0 after a successful bind.
    std::uint16_t port() const { return m_port; }
    // Waits up to Patience for the service to connect. It returns false on a timeout or a failed
    // accept. m_client keeps only the latest accepted connection.
    bool accept() {
        pollfd p{m_fd, POLLIN, 0};
        // poll returns 1 only when the listening socket is readable, meaning a connection is
        // pending. A return of 0 (timeout) or -1 (error) gives false.
        if (::poll(&p, 1, static_cast<int>(Patience / 1ms)) != 1) {
            return false;
        }
        // SOCK_CLOEXEC keeps the accepted socket out of programs the test starts later through
        // exec.
        m_client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        return m_client >= 0;
    }
    // Sends text, then a telnet terminal-type request, and waits for the client's answer:
    // the client answers only after decoding everything before the request.
    bool sendAndSync(const std::string& text) {
        // The request goes after the text, so the answer proves that the service has consumed
        // every earlier byte.
        const std::string all = text + "\xff\xfd\x18";
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE
        // that would end the test. A partial send also counts as failure.
        if (::send(m_client, all.data(), all.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(all.size())) {
            return false;
        }
        std::string got;
        // One deadline for the whole wait, not one per read.
        const auto until = std::chrono::steady_clock::now() + Patience;
        // Bytes are gathered across reads because the answer may arrive split or after other
        // bytes. The loop ends on the answer or at the deadline.
        while (got.find("\xff\xfb\x18") == std::string::npos &&
               std::chrono::steady_clock::now() < until) {
            pollfd p{m_client, POLLIN, 0};
            // The 100 ms slices let the deadline be rechecked even when nothing arrives.
            if (::poll(&p, 1, 100) == 1) {
                char buf[64];
                const ssize_t n = ::recv(m_client, buf, sizeof buf, 0);
                // A result of 0 means the service closed the connection and a negative one means a
                // receive error; either ends the sync as failed.
                if (n <= 0) {
                    return false;
                }
                got.append(buf, static_cast<std::size_t>(n));
            }
        }
        // False here means the deadline passed without the answer.
        return got.find("\xff\xfb\x18") != std::string::npos;
    }
    void dropClient() {
        // -1 marks no client, so calling this twice is harmless, as when the destructor runs after
        // an explicit drop.
        if (m_client >= 0) {
            ::close(m_client);
            m_client = -1;
        }
    }

private:
    // Listening socket, closed only by the destructor.
    int m_fd = -1;
    // Accepted connection, or -1 when there is none.
    int m_client = -1;
    // Port actually bound, filled in by the constructor.
    std::uint16_t m_port = 0;
};

// A position line of transmission type 3.
std::string position(const std::string& id, double lat, double lon, int alt) {
    // The fixed fields plus a short id fit in 200 bytes. snprintf truncates rather than overruns a
    // longer line.
    char buf[200];
    // Altitude is field 12 and latitude and longitude are fields 15 and 16, with five decimals.
    // For example, position("4CA1D5", 51.5, 0.5, 5000) yields
    // "...,,5000,,,51.50000,0.50000,,,,,,0\r\n".
    std::snprintf(buf, sizeof buf,
                  "MSG,3,1,1,%s,1,2024/05/01,10:00:00.000,2024/05/01,10:00:00.000,,%d,,,%.5f,"
                  "%.5f,,,,,,0\r\n",
                  id.c_str(), alt, lat, lon);
    // Converts up to the terminating NUL into a std::string.
    return buf;
}

// Loads a saved .dat into a PlotTable by a raw byte copy. A file of the wrong size fails the test
// but is still copied as far as it goes, and the rest stays zero.
PlotTable readTable(const fs::path& p) {
    PlotTable t{};
    const std::string bytes = readFile(p);
    EXPECT_EQ(bytes.size(), PlotTableBytes);
    // The min keeps memcpy inside both buffers whether the file is short or long.
    std::memcpy(&t, bytes.data(), std::min(bytes.size(), sizeof t));
    return t;
}

// A cell counts as filled only when its distance is above zero, so a value-initialised table gives
// 0.
int filledCells(const PlotTable& t) {
    int n = 0;
    for (const auto& band : t) {
        for (const PlotCell& c : band) {
            n += c.distance > 0.0;
        }
    }
    return n;
}

std::size_t lineCount(const std::string& s) {
    // Counts newline characters. One error line ending in '\n' gives 1, while a final line without
    // '\n' is not counted.
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

// One refusal: options to pass, files to create in the data folder, and a text that the single
// error line must contain.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files; // in the data folder
    const char* message;
};

// Every case must end with status 2, print exactly one error line holding its message, and leave
// no rizuzez1.dat behind.
TEST(CliRun, RefusesToStartWithoutAUsableStationPosition) {
    const RefusalCase cases[] = {
        {"nothing_configured", {}, {}, "no station position"},
        {"latitude_only_in_fallback",
         {},
         {{"basestation.ini", "[homestation]\nlatitude=51.5\n"}},
         "no station position"},
        {"latitude_not_a_number", {"--lat", "abc", "--lon", "0.1"}, {}, "latitude 'abc'"},
        {"longitude_out_of_range", {"--lat", "51.5", "--lon", "200"}, {}, "longitude '200'"},
        {"bad_configured_latitude",
         {},
         {{"rizuzez.ini", "[homestation]\nlatitude=-999\nlongitude=1\n"}},
         "latitude '-999'"},
        {"lat_without_lon", {"--lat", "51.5"}, {}, "--lat and --lon go together"},
        {"bad_autosave", {"--lat", "51.5", "--lon", "0", "--autosave", "2h"}, {}, "--autosave"},
        {"http_host_name", {"--lat", "51.5", "--lon", "0", "--http", "localhost:80"}, {}, "--http"},
        {"http_port", {"--lat", "51.5", "--lon", "0", "--http", "70000"}, {}, "--http"},
        {"tile_url",
         {"--lat", "51.5", "--lon", "0", "--tile-url", "javascript:x"},
         {},
         "--tile-url"},
        // "@/" names a file of the data folder.
        {"theoretical_range_damaged",
         {"--lat", "51.5", "--lon", "0", "--horizon", "@/upintheair.json"},
         {{"upintheair.json", R"({"rings":[{"alt":3048,"points":[[91,0]]}]})"}},
         "theoretical range "},
        {"theoretical_range_missing",
         {"--lat", "51.5", "--lon", "0", "--http", "off", "--horizon", "@/none.json"},
         {},
         "none.json"},
    };
    // Each case gets a fresh TempDir, so files from one case cannot affect the next.
    for (const RefusalCase& c : cases) {
        TempDir dir;
        const fs::path data = dir.path() / "data";
        for (const auto& [name, text] : c.files) {
            writeFile(data / name, text);
        }
        // --port 1 is a port nothing in this test listens on.
        std::vector<std::string> args = {"--data-dir", data.string(), "--port", "1"};
        for (const std::string& a : c.args) {
            // "@/none.json" becomes "<data>/none.json"; substr(2) drops the two-character prefix.
            args.push_back(a.starts_with("@/") ? (data / a.substr(2)).string() : a);
        }
        CliProcess service(runArgs(args), dir.path() / "service");
        // Status 2 is the refusal status in every case.
        EXPECT_EQ(service.wait(), 2) << c.name;
        const std::string err = service.err();
        EXPECT_EQ(lineCount(err), 1u) << c.name << ": " << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        EXPECT_FALSE(fs::exists(data / "rizuzez1.dat")) << c.name;
    }
}

// makeIt builds the bad entry at the path named by `file`. reason is matched right after "<that
// path>: ".
struct BadSettingsCase {
    const char* name;
    const char* file;                                 // in the data folder
    std::function<void(const fs::path& file)> makeIt; // puts it there
    const char* reason;                               // after the file's path and ": "
};

// 5u << 20 is 5,242,880 characters, so the file exceeds the 4 MB named in the expected reason.
void writeLargeSettings(const fs::path& file) {
    // A usable position first: the size alone must make it refused.
    writeFile(file,
              "[homestation]\nlatitude=51.5\nlongitude=0.1\n;" + std::string(5u << 20, 'x') + "\n");
}

// Whatever the way a settings file cannot be read, or a value in it cannot be taken, every
// command that reads it names the file and the reason in one line and ends with status 2,
// rather than working on the defaults (a feed on 127.0.0.1:30003). None hangs on a pipe.
TEST(CliRun, UnreadableSettingsOrABadValueAreToldByName) {
    // link_loop makes rizuzez.ini a symbolic link to its own name, so opening it fails with "Too
    // many levels of symbolic links". fallback_folder checks that basestation.ini gets the same
    // treatment.
    const BadSettingsCase cases[] = {
        {"folder", "rizuzez.ini", [](const fs::path& f) { fs::create_directories(f); },
         "a folder, not a settings file"},
        {"link_loop", "rizuzez.ini", [](const fs::path& f) { fs::create_symlink(f.filename(), f); },
         "cannot open: Too many levels of symbolic links"},
        {"named_pipe", "rizuzez.ini", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); },
         "a named pipe, not a settings file"},
        {"link_to_dev_zero", "rizuzez.ini",
         [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "a device, not a settings file"},
        {"over_4_mb", "rizuzez.ini", writeLargeSettings,
         "more than 4 MB, too large for a settings file"},
        {"port_out_of_range", "rizuzez.ini",
         [](const fs::path& f) {
             // 99999999999 is outside both 1..65535 and the 32-bit range. The expected reason
             // repeats the digits as written.
             writeFile(f, "[telnet]\nip=10.1.2.3\nport=99999999999\n[homestation]\n"
                          "latitude=51.5\nlongitude=0.1\n");
         },
         "[telnet] port: expected 1..65535, got 99999999999"},
        {"flag_not_a_number", "rizuzez.ini",
         [](const fs::path& f) {
             // "yes" is refused because the flag takes only 0 or 1.
             writeFile(f, "[homestation]\nlatitude=51.5\nlongitude=0.1\n[filter]\nlogfile=yes\n");
         },
         "[filter] logfile: expected 0 or 1, got yes"},
        {"range_not_a_number", "rizuzez.ini",
         [](const fs::path& f) {
             // "far" is refused because range needs an integer.
             writeFile(f, "[homestation]\nlatitude=51.5\nlongitude=0.1\n[display]\nrange=far\n");
         },
         "[display] range: expected an integer, got far"},
        {"fallback_folder", "basestation.ini", [](const fs::path& f) { fs::create_directories(f); },
         "a folder, not a settings file"},
    };
    for (const BadSettingsCase& c : cases) {
        // Both subcommands read the same settings, so each case runs under each, every time in a
        // new folder.
        for (const char* command : {"run", "replay"}) {
            TempDir dir;
            const fs::path data = dir.path() / "data";
            fs::create_directories(data);
            c.makeIt(data / c.file);
            // The capture gives replay an input file; run gets --port 1 instead.
            writeFile(dir.path() / "capture.txt", "MSG,8,1,1,4CA2D6,1,,,,,,,,,,,,,,,,\n");
            std::vector<std::string> args = {command, "--data-dir", data.string()};
            if (std::string(command) == "run") {
                args.insert(args.end(), {"--port", "1"});
            } else {
                args.push_back((dir.path() / "capture.txt").string());
            }
            CliProcess cli(args, dir.path() / "cli");
            const std::string what = std::string(c.name) + ", " + command;
            EXPECT_EQ(cli.wait(), 2) << what;
            const std::string err = cli.err();
            EXPECT_EQ(lineCount(err), 1u) << what << ": " << err;
            // The message must join the full path and the reason with ": ".
            EXPECT_NE(err.find((data / c.file).string() + ": " + c.reason), std::string::npos)
                << what << ": " << err;
            EXPECT_FALSE(fs::exists(data / "rizuzez1.dat")) << what;
        }
    }
}

// Each test gets a fresh TempDir with the data folder at data/ under it.
class CliRunFeed : public ::testing::Test {
protected:
    fs::path data() const { return dir.path() / "data"; }
    // Shared options: the station at 51.0 N 0.0 and a trailing --no-load. Because --no-load is
    // last, a test can swap it with a.back().
    std::vector<std::string> args(std::uint16_t port) const {
        return {"--data-dir", data().string(), "--port", std::to_string(port), "--lat",
                "51.0",       "--lon",         "0.0",    "--no-load"};
    }
    TempDir dir;
};

TEST_F(CliRunFeed, RecordsPositionsAndSavesTheDefaultPlotOnSigterm) {
    FeedServer server;
    CliProcess service(runArgs(args(server.port())), dir.path() / "service");
    // The service connects to the server on its own; accept waits for that connection.
    ASSERT_TRUE(server.accept()) << service.err();
    // Three positions in three bands, one of them with a telnet command inside the line.
    std::string text = position("4CA1D5", 51.5, 0.5, 5000) + position("400C7E", 52.0, 0.1, 15000);
    // The split at byte 30 falls right after the date field's comma:
    // "MSG,3,1,1,3C6586,1,2024/05/01," is 30 characters.
    const std::string third = position("3C6586", 50.6, -0.3, 25000);
    text += third.substr(0, 30) + "\xff\xf1" + third.substr(30);
    // Returns only once the service has decoded all three lines, so the SIGTERM below cannot
    // overtake them.
    ASSERT_TRUE(server.sendAndSync(text)) << service.err();
    service.signal(SIGTERM);
    // A SIGTERM stop must end with status 0 after writing the default plot files.
    ASSERT_EQ(service.wait(), 0) << service.err();

    // readTable also checks that the file has exactly PlotTableBytes bytes.
    const PlotTable t = readTable(data() / "rizuzez1.dat");
    EXPECT_EQ(filledCells(t), 3);
    EXPECT_GT(t[0][32].distance, 0.0);                          // 51.5N 0.5E: about 32 degrees
    EXPECT_NEAR(t[1][4].distance, 60.2, 0.2);                   // 52.0N 0.1E: just east of north
    // 400C7E, at 52.0 N 0.1 E, is a whole degree of latitude from the station, more than 51.5 N
    // 0.5 E or 50.6 N 0.3 W.
    EXPECT_EQ(readFile(data() / "rizuzez1.hex"), "400C7E\r\n"); // the furthest
    const std::string err = service.err();
    EXPECT_NE(err.find("connected to 127.0.0.1:" + std::to_string(server.port())),
              std::string::npos);
    EXPECT_NE(err.find("stopping (SIGTERM): default plot files: wrote rizuzez1.dat, .max, .hex"),
              std::string::npos)
        << err;
}

TEST_F(CliRunFeed, ReconnectsAfterTheServerRestartsAndKeepsWhatItHad) {
    std::uint16_t port = 0;
    // Held by pointer so the service outlives the first server's scope.
    std::unique_ptr<CliProcess> service;
    {
        FeedServer first;
        port = first.port();
        service = std::make_unique<CliProcess>(runArgs(args(port)), dir.path() / "service");
        ASSERT_TRUE(first.accept()) << service->err();
        ASSERT_TRUE(first.sendAndSync(position("4CA1D5", 51.5, 0.5, 5000)));
    } // the server goes away, connection and listening socket
    // "feed lost" in the log shows that the service noticed the close before the port is bound
    // again.
    ASSERT_TRUE(service->waitForErr("feed lost")) << service->err();
    std::this_thread::sleep_for(300ms);
    // Rebinds the first server's port, so the service reaches it at the same address.
    FeedServer second(port);
    ASSERT_TRUE(second.accept()) << service->err();
    ASSERT_TRUE(second.sendAndSync(position("400C7E", 52.0, 0.1, 15000)));
    // SIGINT this time, which must also end with status 0.
    service->signal(SIGINT);
    ASSERT_EQ(service->wait(), 0) << service->err();

    const PlotTable t = readTable(data() / "rizuzez1.dat");
    const std::string err = service->err();
    // Two cells: the position sent before the restart is still counted next to the one sent after
    // it.
    EXPECT_EQ(filledCells(t), 2) << err;
    EXPECT_TRUE(service->waitForErr("connected to", 2)) << err;
    EXPECT_NE(err.find("stopping (SIGINT)"), std::string::npos) << err;
}

} // namespace

namespace {

// One run of the service over a saved plot, with the filled cell count expected after it stops.
struct CleanUpCase {
    const char* name;
    std::vector<std::string> options;
    int cellsAfter;
};

// Shows that --clean-up is needed to drop cells beyond the filter, while --no-load ignores the
// saved plot altogether.
TEST_F(CliRunFeed, CleansUpBeyondTheFilterOnlyWhenAsked) {
    const CleanUpCase cases[] = {
        {"reload_keeps_everything", {"--filter", "200"}, 2},
        {"clean_up_with_the_filter_of_the_options", {"--filter", "200", "--clean-up"}, 1},
        {"no_load_starts_empty", {"--filter", "200", "--clean-up", "--no-load"}, 0},
    };
    const FeedServer idle; // listens, never accepts: the service just waits for data
    for (const CleanUpCase& c : cases) {
        // A plot with two cells whose first values, 150 and 250, lie on either side of --filter
        // 200, so cleaning up leaves one.
        Coverage cov;
        cov.table[0][10] = {150.0, 53.4, 0.9};
        cov.table[1][20] = {250.0, 54.8, 2.8};
        cov.furthest = {250.0, 20.0, 54.8, 2.8, 15000};
        cov.texts.modeSId = "4CA1D5";
        fs::create_directories(data());
        // Rewritten in each case, because the previous case's service overwrote the set when it
        // stopped.
        ASSERT_TRUE(savePlotFiles(cov, data().string(), "", {}).failed.empty());

        std::vector<std::string> a = {
            "--data-dir", data().string(), "--port", std::to_string(idle.port()),
            "--lat",      "51.0",          "--lon",  "0.0"};
        a.insert(a.end(), c.options.begin(), c.options.end());
        CliProcess service(runArgs(a), dir.path() / c.name);
        // This log line shows the service is running before it gets the signal.
        ASSERT_TRUE(service.waitForErr("rizuzez-cli run:")) << c.name << service.err();
        service.signal(SIGTERM);
        ASSERT_EQ(service.wait(), 0) << c.name << service.err();
        // Expected counts are 2 when reloading, 1 after cleaning up, and 0 with --no-load.
        EXPECT_EQ(filledCells(readTable(data() / "rizuzez1.dat")), c.cellsAfter) << c.name;
    }
}

// A default plot that cannot be loaded is not overwritten when the service stops: the whole
// set is moved aside, byte for byte, and the log says where.
TEST_F(CliRunFeed, ADamagedDefaultPlotIsKeptAsideWhenTheServiceStops) {
    Coverage cov;
    cov.table[0][10] = {150.0, 53.4, 0.9};
    cov.furthest = {150.0, 10.0, 53.4, 0.9, 5000};
    cov.texts.modeSId = "4CA1D5";
    fs::create_directories(data());
    ASSERT_TRUE(savePlotFiles(cov, data().string(), "", {}).saved());
    std::string dat = readFile(data() / "rizuzez1.dat");
    // One byte short, so the file no longer matches the table size and loading it fails.
    dat.pop_back(); // one byte short
    writeFile(data() / "rizuzez1.dat", dat);
    // The intact .max and .hex are kept to compare with the copies moved aside.
    const std::string max = readFile(data() / "rizuzez1.max");
    const std::string hex = readFile(data() / "rizuzez1.hex");

    const FeedServer idle;
    std::vector<std::string> a = args(idle.port());
    // Swaps the trailing --no-load from args() for --load, so the damaged set is read at start.
    a.back() = "--load";
    CliProcess service(runArgs(a), dir.path() / "service");
    ASSERT_TRUE(service.waitForErr("default plot DAMAGED, starting empty")) << service.err();
    service.signal(SIGTERM);
    ASSERT_EQ(service.wait(), 0) << service.err();

    std::vector<fs::path> aside;
    // A prefix test with rfind(..., 0) == 0 finds rizuzez1.damaged-<suffix>.dat. Exactly one such
    // file must exist.
    for (const auto& e : fs::directory_iterator(data())) {
        if (e.path().filename().string().rfind("rizuzez1.damaged-", 0) == 0 &&
            e.path().extension() == ".dat") {
            aside.push_back(e.path());
        }
    }
    ASSERT_EQ(aside.size(), 1u) << service.err();
    // replace_extension() with no argument drops ".dat", leaving the stem shared by the .dat, .max
    // and .hex copies.
    const fs::path base = fs::path(aside.front()).replace_extension();
    EXPECT_EQ(readFile(base.string() + ".dat"), dat);
    EXPECT_EQ(readFile(base.string() + ".max"), max);
    EXPECT_EQ(readFile(base.string() + ".hex"), hex);
    EXPECT_NE(service.err().find("the damaged set found there was kept as " + base.string()),
              std::string::npos)
        << service.err();
    // After the old set is moved aside, the stop writes a new, empty set under the default name.
    EXPECT_EQ(filledCells(readTable(data() / "rizuzez1.dat")), 0); // the new, empty set
}

// Line noise in the feed: a stray 255 is dropped alone, so the live coverage is the coverage
// of the same bytes without it, as `replay` decodes them.
TEST_F(CliRunFeed, AStrayTelnetByteChangesNoNumber) {
    // Three positions, one per band, that replay decodes as the reference.
    const std::string clean = position("4CA1D5", 52.04, 4.221, 5000) +
                              position("400C7E", 51.5, 0.5, 15000) +
                              position("3C6586", 50.6, -0.3, 25000);
    std::string noisy;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        // A stray byte before every point, every line break and every fifth character.
        if (clean[i] == '.' || clean[i] == '\r' || i % 5 == 0) {
            noisy += '\xff';
        }
        noisy += clean[i];
    }
    FeedServer server;
    CliProcess service(runArgs(args(server.port())), dir.path() / "service");
    ASSERT_TRUE(server.accept()) << service.err();
    ASSERT_TRUE(server.sendAndSync(noisy)) << service.err();
    service.signal(SIGTERM);
    ASSERT_EQ(service.wait(), 0) << service.err();

    writeFile(dir.path() / "clean.sbs", clean);
    const fs::path replayed = dir.path() / "replayed";
    // Replays the clean bytes into a separate folder. Its output is discarded and only the exit
    // status is checked.
    const std::string cmd = std::string(RIZUZEZ_CLI) + " replay --lat 51.0 --lon 0.0 --data-dir " +
                            replayed.string() + " " + (dir.path() / "clean.sbs").string() +
                            " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // All three plot files must match byte for byte.
    for (const char* name : {"rizuzez1.dat", "rizuzez1.max", "rizuzez1.hex"}) {
        EXPECT_EQ(readFile(data() / name), readFile(replayed / name)) << name;
    }
    EXPECT_EQ(filledCells(readTable(data() / "rizuzez1.dat")), 3);
}

// The first service is running before the second starts, so the second must see the folder held
// and name the first's pid.
TEST_F(CliRunFeed, ASecondServiceOnTheSameDataFolderIsRefused) {
    const FeedServer idle;
    CliProcess first(runArgs(args(idle.port())), dir.path() / "first");
    ASSERT_TRUE(first.waitForErr("rizuzez-cli run:")) << first.err();
    const std::string holder =
        "is in use by rizuzez-cli run (pid " + std::to_string(first.pid()) + ")";
    CliProcess second(runArgs(args(idle.port())), dir.path() / "second");
    EXPECT_EQ(second.wait(), 2);
    EXPECT_NE(second.err().find(holder), std::string::npos) << second.err();
    // Nor does a replay into the service's folder share it.
    writeFile(dir.path() / "one.sbs", position("4CA1D5", 51.5, 0.5, 5000));
    // --load makes replay read the folder, and it too must end with status 2.
    CliProcess replay({"replay", "--lat", "51.0", "--lon", "0.0", "--data-dir", data().string(),
                       "--load", (dir.path() / "one.sbs").string()},
                      dir.path() / "replay");
    EXPECT_EQ(replay.wait(), 2);
    EXPECT_NE(replay.err().find(holder), std::string::npos) << replay.err();
    // The holder still stops normally after both refusals.
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0) << first.err();
}

TEST_F(CliRunFeed, KeepsTar1090sOutlineUpToDate) {
    FeedServer server;
    const fs::path outlines = dir.path() / "tar1090";
    fs::create_directories(outlines);
    std::vector<std::string> a = args(server.port());
    // A stepped clock: a tick every 5 ms, so the minute between writes passes in 0.3 s.
    a.insert(a.end(), {"--tar1090-dir", outlines.string(), "--tick-ms", "5"});
    CliProcess service(runArgs(a), dir.path() / "service");
    ASSERT_TRUE(server.accept()) << service.err();
    // The first write comes before any data and holds no rings.
    ASSERT_TRUE(service.waitForErr("tar1090 outline: writing")) << service.err();
    EXPECT_EQ(readFile(outlines / "multiOutline.json"), "{\"multiRange\":[]}\n");
    ASSERT_TRUE(server.sendAndSync(position("4CA1D5", 51.5, 0.5, 5000) +
                                   position("400C7E", 52.0, 0.1, 15000)))
        << service.err();
    // The next write holds both bands, each a ring of the station and its one bearing.
    const auto until = std::chrono::steady_clock::now() + Patience;
    std::string text;
    // Rereads the file every 10 ms until it contains "52.0", the second position's latitude, or
    // Patience expires.
    while (std::chrono::steady_clock::now() < until &&
           (text = readFile(outlines / "multiOutline.json")).find("52.0") == std::string::npos) {
        std::this_thread::sleep_for(10ms);
    }
    // One ring per band, each running from the station at 51.0,0.0 to the single position in that
    // band; the 5000 ring comes first.
    EXPECT_EQ(text, "{\"multiRange\":[[[51.0,0.0],[51.5,0.5]],[[51.0,0.0],[52.0,0.1]]]}\n");
    // A string literal joined with the macro at compile time.
    const std::string loader = RIZUZEZ_SOURCE_DIR "/tests/maps/tar1090_outline.py";
    // Single quotes keep the shell from splitting the paths.
    const std::string cmd = "/usr/bin/python3 '" + loader + "' '" +
                            (outlines / "multiOutline.json").string() + "' >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "tar1090 draws it";
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait(), 0) << service.err();
    // No .tmp file is left behind once the service stops.
    EXPECT_FALSE(fs::exists(outlines / "multiOutline.json.tmp"));
}

// The web page beside the service: on the given port, absent with --http off, and a port
// already taken costs the page, never the recording.
TEST_F(CliRunFeed, WebPageListensAsToldAndIsNeverNeededToRecord) {
    const FeedServer idle;
    const FeedServer taken;                             // a listening socket the page cannot have
    // The temporary server closes at the end of this statement, leaving a port that was just free.
    const std::uint16_t freePort = FeedServer().port(); // released at once
    struct Case {
        const char* name;
        std::string http;
        std::string line; // expected in the log
        bool listening;
    };
    // "taken" listens already, so the page cannot bind there and the log is expected to say it
    // runs without the page.
    const Case cases[] = {
        {"free port", "127.0.0.1:" + std::to_string(freePort),
         "web page: http://127.0.0.1:" + std::to_string(freePort) + "/", true},
        {"taken port", std::to_string(taken.port()), "; running without it", false},
        {"off", "off", "rizuzez-cli run:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> a = args(idle.port());
        a.insert(a.end(), {"--http", c.http});
        CliProcess service(runArgs(a), dir.path() / c.name);
        ASSERT_TRUE(service.waitForErr(c.line)) << service.err();
        // "web page: http" appears in the log only when the page is listening.
        EXPECT_EQ(service.err().find("web page: http") != std::string::npos, c.listening)
            << service.err();
        service.signal(SIGTERM);
        EXPECT_EQ(service.wait(), 0) << service.err();
    }
}

} // namespace
