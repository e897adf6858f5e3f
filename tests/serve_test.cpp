// "rizuzez-cli serve" as its clients see it: the real program and real sockets on 127.0.0.1.
// SPDX-License-Identifier: MIT
#include "feed/trafficgen.h"
#include "geodesy/trigo.h"
#include "support/cliprocess.h"
#include "support/files.h"
#include "support/lines.h"
#include "support/sharedcapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace rizuzez;
using rizuzez::testing::captureAtHand;
using rizuzez::testing::CliProcess;
using rizuzez::testing::recordedLines;
using rizuzez::testing::TempDir;
using rizuzez::testing::writeFile;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Writes a file into the folder; its path.
std::string fileIn(const TempDir& dir, const std::string& name, const std::string& content) {
    writeFile(dir / name, content);
    return (dir / name).string();
}

// "rizuzez-cli serve" with the given arguments; its output in a folder of its own.
class ServeProcess {
public:
    explicit ServeProcess(std::vector<std::string> args)
        : m_process(withCommand(std::move(args)), m_outputs / "serve") {}

    // The first line on standard error, waiting up to 10 s.
    std::string firstLine() {
        m_process.waitForErr("\n", 1, std::chrono::seconds(10));
        const std::string text = m_process.err();
        return text.substr(0, text.find('\n'));
    }
    // The port announced in the first line; 0 if none.
    int port() {
        std::smatch m;
        const std::string line = firstLine();
        return std::regex_search(line, m, std::regex(R"(127\.0\.0\.1:(\d+))")) ? std::stoi(m[1])
                                                                               : 0;
    }
    bool running() { return m_process.running(); }
    // Waits up to 10 s for the program to end (after sending sig, unless 0); its exit status,
    // -1 when a signal ended it, -2 when it did not end.
    int finish(int sig) {
        if (sig) {
            m_process.signal(sig);
        }
        const int status = m_process.wait(std::chrono::seconds(10));
        return status < 0 ? -2 : status >= 128 ? -1 : status;
    }
    std::string stderrText() const { return m_process.err(); }
    // Waits until standard error holds `needle` (true) or timeoutMs passes.
    bool waitFor(const std::string& needle, int timeoutMs = 10'000) {
        return m_process.waitForErr(needle, 1, std::chrono::milliseconds(timeoutMs));
    }
    pid_t pid() const { return m_process.pid(); }
    void readAvailable() {} // standard error goes to a file, read afresh each time

private:
    static std::vector<std::string> withCommand(std::vector<std::string> args) {
        args.insert(args.begin(), "serve");
        return args;
    }

    TempDir m_outputs{"rizuzez_serve"};
    CliProcess m_process;
};

// A client of the port.
class Client {
public:
    explicit Client(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { close(); }
    bool connected() const { return m_connected; }

    // Everything until the server closes the connection (or timeoutMs passes).
    std::string readAll(int timeoutMs = 20'000) {
        const auto start = Clock::now();
        while (receive(100) != 0 && msSince(start) < timeoutMs) {
        }
        return take(m_buf.size());
    }
    // The next n lines with their line breaks ("" on a timeout or end).
    std::string readLines(std::size_t n, int timeoutMs = 20'000) {
        const auto start = Clock::now();
        std::size_t end = 0, found = 0;
        while (found < n) {
            const auto lf = m_buf.find('\n', end);
            if (lf != std::string::npos) {
                end = lf + 1;
                ++found;
                continue;
            }
            if (receive(100) == 0 || msSince(start) > timeoutMs) {
                return "";
            }
        }
        return take(end);
    }
    // Lines as they arrive, with the time of arrival (ms since start).
    std::vector<std::pair<std::string, double>> readTimed(Clock::time_point start,
                                                          int timeoutMs = 20'000) {
        std::vector<std::pair<std::string, double>> out;
        for (;;) {
            const auto lf = m_buf.find("\r\n");
            if (lf != std::string::npos) {
                out.emplace_back(m_buf.substr(0, lf), msSince(start));
                m_buf.erase(0, lf + 2);
                continue;
            }
            if (receive(50) == 0 || msSince(start) > timeoutMs) {
                return out;
            }
        }
    }
    // Closes with a reset, as a client that crashes or is killed does.
    void abort() {
        const linger l{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close();
    }
    void close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    // Bytes received within timeoutMs: -1 for none yet, 0 at the end of the stream.
    ssize_t receive(int timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            return -1;
        }
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n > 0) {
            m_buf.append(buf, static_cast<std::size_t>(n));
        }
        return n < 0 ? 0 : n;
    }
    std::string take(std::size_t n) {
        std::string s = m_buf.substr(0, n);
        m_buf.erase(0, n);
        return s;
    }

    int m_fd = -1;
    bool m_connected = false;
    std::string m_buf;
};

std::vector<std::string> splitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto e = text.find("\r\n"); e != std::string::npos; e = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, e - start));
        start = e + 2;
    }
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The line without its date and time fields (7 to 10), which follow the wall clock.
std::string withoutTimes(const std::string& line) {
    std::string out;
    int field = 1;
    for (const char c : line) {
        if (field < 7 || field > 10 || c == ',') {
            out += c;
        }
        field += c == ',';
    }
    return out;
}

// --- Serving a recording -----------------------------------------------------------------

struct FileCase {
    const char* name;
    std::string content;
};

const std::string L1 = "MSG,3,1,1,4D2023,1,2026/12/11,11:41:50.620,2026/12/"
                       "11,11:41:50.639,,22875,,,37.10156,13.78474,,,,,,";
const std::string L2 =
    "MSG,4,1,1,4D2023,1,2026/12/11,11:41:50.620,2026/12/11,11:41:50.639,,,388,158,,,-1920,,,,,";
const std::string L3 = "MSG,8,,,405F11,,,,,,,,,,,,,,,,,";

const FileCase FileCases[] = {
    {"crlf", L1 + "\r\n" + L2 + "\r\n" + L3 + "\r\n"},
    {"lf_only_without_final_break", L1 + "\n" + L2 + "\n" + L3},
    {"mixed_breaks_and_blank_lines", "\r\n" + L1 + "\n\n" + L2 + "\r" + L3 + "\r\n\r\n"},
};

class ServeFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ServeFile, SendsEveryLineWithCrLfToEachClient) {
    TempDir dir;
    const std::string path = fileIn(dir, "capture.sbs", GetParam().content);
    ServeProcess serve({path, "--speed", "max", "--port", "0"});
    const int port = serve.port();
    ASSERT_NE(port, 0) << serve.stderrText();
    const std::string expected = L1 + "\r\n" + L2 + "\r\n" + L3 + "\r\n";
    for (int i = 0; i < 2; ++i) {
        Client c(port);
        ASSERT_TRUE(c.connected());
        EXPECT_EQ(c.readAll(), expected) << "client " << i;
    }
    EXPECT_EQ(serve.finish(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ServeFile, ::testing::ValuesIn(FileCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct CaptureCase {
    const char* name;
    std::string path;
    const char* speed;
};

const CaptureCase CaptureCases[] = {
    {"sample_sicily_crlf", RIZUZEZ_SAMPLES "/modes1_sicily.sbs", "max"},
    {"sample_japan_crlf", RIZUZEZ_SAMPLES "/japan_2h.sbs", "max"},
    // No time stamps at all: at real time too the lines go out as fast as they are read.
    {"shared_paris_lf_without_times", RIZUZEZ_SHARED_DATA "/sbs_dlozeve_adsb.csv", "1"},
};

class ServeCapture : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(ServeCapture, SendsTheRecordedLines) {
    const CaptureCase& c = GetParam();
    if (!captureAtHand(c.path)) {
        return;
    }
    ServeProcess serve({c.path, "--speed", c.speed, "--port", "0"});
    const int port = serve.port();
    ASSERT_NE(port, 0) << serve.stderrText();
    Client client(port);
    const std::vector<std::string> got = splitCrLf(client.readAll());
    const std::vector<std::string> want = recordedLines(readFile(c.path));
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_EQ(serve.finish(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ServeCapture, ::testing::ValuesIn(CaptureCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Groups recorded 1 s apart, served at four times real time: each group arrives whole, in
// order, and never before its time (250 ms apart); an untimed line goes with the group
// before it. Only lower bounds on time are checked, and one loose upper bound. The bounds
// count from before the client connects: the server's clock for a client starts when it
// accepts it, which is later, so they hold exactly. Counted from the first group's arrival
// instead, they would take that group's delivery for instant; under an emulator the first
// pass through the server's and the client's code is translated first, and the first group
// arrives some 20 ms after the connection while the others arrive on time.
TEST(ServePacing, FollowsRecordedTimesAtTheChosenSpeed) {
    std::string content;
    std::vector<int> groupOf;
    for (int g = 0; g < 3; ++g) {
        for (int i = 0; i < 3; ++i) {
            char buf[160];
            std::snprintf(
                buf, sizeof buf,
                "MSG,3,1,1,40621D,1,2024/05/01,10:00:%02d.%03d,2024/05/01,10:00:%02d.%03d,,"
                "35000,,,51.5,-0.5,,,,,,0\n",
                50 + g, i * 10, 50 + g, i * 10);
            content += buf;
            groupOf.push_back(g);
        }
        if (g == 0) {
            content += "MSG,8,,,405F11,,,,,,,,,,,,,,,,,\n";
            groupOf.push_back(0);
        }
    }
    TempDir dir;
    const std::string path = fileIn(dir, "paced.sbs", content);
    ServeProcess serve({path, "--speed", "4", "--port", "0"});
    const int port = serve.port();
    ASSERT_NE(port, 0) << serve.stderrText();
    const auto start = Clock::now();
    Client client(port);
    const auto lines = client.readTimed(start);
    ASSERT_EQ(lines.size(), groupOf.size());
    const std::vector<std::string> want = recordedLines(content);
    double groupStart[3] = {};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].first, want[i]);
        const int g = groupOf[i];
        if (i == 0 || groupOf[i - 1] != g) {
            groupStart[g] = lines[i].second;
        }
        // Lines 10 ms apart in one group: 2.5 ms apart here, well within one poll.
        EXPECT_LT(lines[i].second - groupStart[g], 150.0) << "line " << i;
    }
    EXPECT_GE(groupStart[1], 250.0);
    EXPECT_GE(groupStart[2], 500.0);
    EXPECT_LT(groupStart[2], 5000.0);
    EXPECT_EQ(serve.finish(SIGTERM), 0);
}

// --- Clients ------------------------------------------------------------------------------

// A client that resets its connection in the middle of a full-speed stream costs only its
// own connection: the server neither dies (SIGPIPE) nor stalls, and every client gets the
// stream from its beginning.
TEST(ServeClients, ADisconnectingClientDoesNotDisturbTheOthers) {
    ServeProcess serve(
        {"--lat", "37.5", "--lon", "15.07", "--seed", "3", "--speed", "max", "--port", "0"});
    const int port = serve.port();
    ASSERT_NE(port, 0) << serve.stderrText();
    Client a(port), b(port);
    ASSERT_FALSE(a.readLines(1000).empty());
    const std::vector<std::string> bFirst = splitCrLf(b.readLines(100));
    ASSERT_EQ(bFirst.size(), 100u);
    a.abort();
    Client quitter(port);
    ASSERT_FALSE(quitter.readLines(10).empty());
    quitter.close(); // an orderly close while the server is writing
    EXPECT_EQ(splitCrLf(b.readLines(100'000)).size(), 100'000u);
    Client c(port);
    const std::vector<std::string> cFirst = splitCrLf(c.readLines(100));
    ASSERT_EQ(cFirst.size(), 100u);
    for (std::size_t i = 0; i < 100; ++i) {
        EXPECT_EQ(withoutTimes(cFirst[i]), withoutTimes(bFirst[i])) << "line " << i;
    }
    EXPECT_TRUE(serve.running());
    EXPECT_EQ(serve.finish(SIGTERM), 0);
    EXPECT_NE(serve.stderrText().find("stopped after 4 clients"), std::string::npos)
        << serve.stderrText();
}

// Clients that connect and never read cannot lock others out: once all 64 places are taken,
// a newcomer takes the place of the one that has taken nothing for longest.
TEST(ServeClients, ANewcomerTakesThePlaceOfAClientThatStoppedReading) {
    ServeProcess serve({"--lat", "37.5", "--lon", "15.07", "--speed", "max", "--port", "0"});
    const int port = serve.port();
    ASSERT_NE(port, 0) << serve.stderrText();
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(std::make_unique<Client>(port));
    }
    ASSERT_TRUE(serve.waitFor("(64 connected)", 60'000)) << serve.stderrText();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Client newcomer(port);
    EXPECT_EQ(splitCrLf(newcomer.readLines(1000)).size(), 1000u) << serve.stderrText();
    EXPECT_TRUE(serve.waitFor("; its place goes to a new client)")) << serve.stderrText();
    EXPECT_EQ(serve.finish(SIGTERM), 0);
}

// A client that stops reading is dropped at the stall limit; one that reads goes on.
TEST(ServeClients, AClientThatStopsReadingIsDroppedAtTheStallLimit) {
    ServeProcess serve(
        {"--lat", "37.5", "--lon", "15.07", "--speed", "max", "--port", "0", "--stall-limit", "2"});
    const int port = serve.port();
    ASSERT_NE(port, 0) << serve.stderrText();
    Client reader(port), sleeper(port);
    ASSERT_EQ(splitCrLf(sleeper.readLines(10)).size(), 10u);
    const auto start = Clock::now();
    std::size_t lines = 0;
    while (serve.stderrText().find("(took nothing for 2 s)") == std::string::npos &&
           msSince(start) < 15'000) {
        lines += splitCrLf(reader.readLines(1000)).size();
        serve.readAvailable();
    }
    EXPECT_NE(serve.stderrText().find("(took nothing for 2 s)"), std::string::npos)
        << serve.stderrText();
    EXPECT_GT(lines, 0u);
    EXPECT_EQ(splitCrLf(reader.readLines(1000)).size(), 1000u);
    EXPECT_TRUE(sleeper.readAll(5000).size() > 0); // what was queued, then the end
    EXPECT_EQ(serve.finish(SIGTERM), 0);
    EXPECT_NE(serve.stderrText().find("stopped after 2 clients"), std::string::npos)
        << serve.stderrText();
}

// Seconds of CPU the process has used (user and system).
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14 || i == 15) { // utime, stime
            ticks += std::stol(f);
        }
    }
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Out of file handles, the server rests instead of spinning on the waiting connections, and
// takes them as soon as handles are free again.
TEST(ServeClients, OutOfFileHandlesItWaitsInsteadOfSpinning) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer opens file handles of its own: the limit below "
                    "would be reached at another place";
#endif
    ServeProcess serve({"--lat", "37.5", "--lon", "15.07", "--port", "0"});
    const int port = serve.port();
    ASSERT_NE(port, 0) << serve.stderrText();
    const auto open =
        std::distance(fs::directory_iterator("/proc/" + std::to_string(serve.pid()) + "/fd"),
                      fs::directory_iterator());
    const rlimit limit{static_cast<rlim_t>(open + 2), static_cast<rlim_t>(open + 2)};
    ASSERT_EQ(::prlimit(serve.pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<Client>(port));
    }
    ASSERT_FALSE(clients[0]->readLines(1).empty());
    ASSERT_FALSE(clients[1]->readLines(1).empty());
    ASSERT_TRUE(serve.waitFor("cannot accept a client (Too many open files)"))
        << serve.stderrText();
    // Three connections wait: a server trying again at once would use a whole core.
    const double before = cpuSeconds(serve.pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(cpuSeconds(serve.pid()) - before, 0.5);
    clients[0].reset();
    clients[1].reset();
    EXPECT_FALSE(clients[2]->readLines(1).empty()) << serve.stderrText();
    EXPECT_TRUE(serve.waitFor("accepting clients again")) << serve.stderrText();
    EXPECT_EQ(serve.finish(SIGTERM), 0);
}

// The lines on the port are the generator's own, line for line, apart from the wall-clock
// date and time fields.
TEST(ServeGenerated, SendsTheGeneratorsLines) {
    ServeProcess serve(
        {"--lat", "-41.3", "--lon", "179.6", "--seed", "11", "--speed", "max", "--port", "0"});
    const int port = serve.port();
    ASSERT_NE(port, 0) << serve.stderrText();
    Client client(port);
    const std::vector<std::string> got = splitCrLf(client.readLines(20'000));
    ASSERT_EQ(got.size(), 20'000u);
    TrafficConfig config;
    config.homeLat = -41.3;
    config.homeLon = 179.6;
    config.seed = 11;
    TrafficGenerator gen(config);
    std::string line;
    int equal = 0;
    for (const std::string& g : got) {
        gen.next(line);
        equal += withoutTimes(g) == withoutTimes(line);
    }
    EXPECT_EQ(equal, 20'000);
    EXPECT_EQ(serve.finish(SIGINT), 0);
}

// --- The station position -------------------------------------------------------------------

struct HomeCase {
    const char* name;
    const char* rizuzezIni; // nullptr: no file
    const char* basestationIni;
    std::vector<std::string> options;
    const char* shown; // in the first line
    double lat, lon;
};

const HomeCase HomeCases[] = {
    {"rizuzez_ini",
     "[telnet]\r\nport=30003\r\n[homestation]\r\nlatitude=-33.9\r\nlongitude=151.2\r\n",
     nullptr,
     {},
     "-33.9000 151.2000 (",
     -33.9,
     151.2},
    {"names_in_any_case_and_decimal_comma",
     "[HomeStation]\nLatitude = 48,5\nLONGITUDE=2,3\n",
     nullptr,
     {},
     "48.5000 2.3000 (",
     48.5,
     2.3},
    {"basestation_ini_when_no_latitude",
     "[homestation]\nlatitude=\nlongitude=9\n",
     "[homestation]\nlatitude=60.1\nlongitude=24.9\n",
     {},
     "60.1000 24.9000 (",
     60.1,
     24.9},
    {"default_without_configuration",
     nullptr,
     nullptr,
     {},
     "52.3000 4.7600 (default position",
     52.3,
     4.76},
    {"options_before_configuration",
     "[homestation]\nlatitude=-33.9\nlongitude=151.2\n",
     nullptr,
     {"--lat", "10", "--lon", "-20"},
     "10.0000 -20.0000 (--lat/--lon",
     10,
     -20},
};

class ServeHome : public ::testing::TestWithParam<HomeCase> {};

TEST_P(ServeHome, GeneratesTrafficAroundTheStation) {
    const HomeCase& h = GetParam();
    TempDir dir;
    if (h.rizuzezIni) {
        fileIn(dir, "rizuzez.ini", h.rizuzezIni);
    }
    if (h.basestationIni) {
        fileIn(dir, "basestation.ini", h.basestationIni);
    }
    std::vector<std::string> args = {"--data-dir", dir.str(), "--speed", "max", "--port", "0"};
    args.insert(args.end(), h.options.begin(), h.options.end());
    ServeProcess serve(args);
    const int port = serve.port();
    ASSERT_NE(port, 0) << serve.stderrText();
    EXPECT_NE(serve.firstLine().find(h.shown), std::string::npos) << serve.firstLine();
    Client client(port);
    int positions = 0;
    for (const std::string& l : splitCrLf(client.readLines(5000))) {
        static const std::regex pos(R"(^MSG,3,(?:[^,]*,){12}(-?[\d.]+),(-?[\d.]+),)");
        std::smatch m;
        if (std::regex_search(l, m, pos)) {
            ++positions;
            const DistCourse dc = distanceAndCourse(h.lat, h.lon, std::stod(m[1]), std::stod(m[2]));
            EXPECT_LE(dc.distance, 250.0) << l;
        }
    }
    EXPECT_GT(positions, 500);
    EXPECT_EQ(serve.finish(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ServeHome, ::testing::ValuesIn(HomeCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Usage errors and stopping ------------------------------------------------------------

struct UsageCase {
    const char* name;
    std::vector<std::string> args; // "FILE" stands for a readable capture, "DIR" for a folder
    const char* says;
};

const UsageCase UsageCases[] = {
    {"speed_zero", {"--speed", "0"}, "--speed"},
    {"speed_not_a_number", {"--speed", "fast"}, "--speed"},
    {"port_too_big", {"--port", "65536"}, "--port"},
    {"port_not_a_number", {"--port", "http"}, "--port"},
    {"missing_file", {"/nonexistent/capture.sbs"}, "cannot read"},
    {"folder_as_file", {"DIR"}, "not a regular file"},
    {"two_files", {"FILE", "FILE"}, "one FILE"},
    {"loop_without_file", {"--loop"}, "--loop"},
    {"seed_with_file", {"FILE", "--seed", "3"}, "--seed"},
    {"lat_without_lon", {"--lat", "50"}, "--lat"},
    {"latitude_out_of_range", {"--lat", "91", "--lon", "0"}, "latitude"},
    {"latitude_not_a_number", {"--lat", "north", "--lon", "0"}, "--lat"},
    {"aircraft_zero", {"--aircraft", "0"}, "--aircraft"},
    {"unknown_option", {"--fast"}, "unknown option"},
    {"unreadable_latitude_in_configuration", {"--data-dir", "DIR"}, "rizuzez.ini"},
};

class ServeUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ServeUsage, OneLineAndExitStatus2) {
    TempDir dir;
    fileIn(dir, "rizuzez.ini", "[homestation]\nlatitude=abc\nlongitude=5\n");
    const std::string capture = fileIn(dir, "capture.sbs", L1 + "\r\n");
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args) {
        args.push_back(a == "FILE" ? capture : a == "DIR" ? dir.str() : a);
    }
    if (std::find(args.begin(), args.end(), "--port") == args.end()) {
        args.insert(args.end(), {"--port", "0"});
    }
    ServeProcess serve(args);
    EXPECT_EQ(serve.finish(0), 2);
    const std::string& err = serve.stderrText();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(GetParam().says), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Table, ServeUsage, ::testing::ValuesIn(UsageCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ServeUsage, PortInUse) {
    ServeProcess first({"--port", "0", "--lat", "50", "--lon", "8"});
    const int port = first.port();
    ASSERT_NE(port, 0) << first.stderrText();
    ServeProcess second({"--port", std::to_string(port), "--lat", "50", "--lon", "8"});
    EXPECT_EQ(second.finish(0), 2);
    EXPECT_NE(second.stderrText().find("cannot listen on 127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << second.stderrText();
    EXPECT_EQ(first.finish(SIGTERM), 0);
}

struct SignalCase {
    const char* name;
    int sig;
};

const SignalCase SignalCases[] = {{"sigint", SIGINT}, {"sigterm", SIGTERM}};

class ServeStop : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ServeStop, EndsCleanlyWithClientsConnected) {
    ServeProcess serve({"--port", "0", "--lat", "50", "--lon", "8"});
    const int port = serve.port();
    ASSERT_NE(port, 0) << serve.stderrText();
    Client client(port);
    ASSERT_FALSE(client.readLines(5).empty());
    EXPECT_EQ(serve.finish(GetParam().sig), 0);
    EXPECT_NE(serve.stderrText().find("stopped after 1 clients"), std::string::npos)
        << serve.stderrText();
    // The connection was closed, not left hanging.
    client.readAll(5000);
}

INSTANTIATE_TEST_SUITE_P(Table, ServeStop, ::testing::ValuesIn(SignalCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
