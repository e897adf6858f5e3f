// The station's web page over real sockets on 127.0.0.1: routes, caching, hostile requests,
// slow clients, a thousand connections, and snapshots never seen half-published.
// SPDX-License-Identifier: MIT
#include "coverage/plotfiles.h"
#include "display/radarplot.h"
#include "display/svgcanvas.h"
#include "maps/compare.h"
#include "maps/mapexport.h"
#include "support/files.h"
#include "support/tempdir.h"
#include "web/httpserver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <set>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace rizuzez;
using namespace rizuzez::testing;
using namespace std::chrono_literals;

namespace {

// Upper bound on how long any one read of a reply waits. A server that keeps a connection open
// past it costs the test this long rather than hanging it.
constexpr auto Patience = 10s;
const std::string HistoryName = "rizuzez1.2026-01-01.12-00";

// A loopback address as the client's own: 127.0.0.1 for most, others to stand for other
// machines (the whole 127.0.0.0/8 is loopback).
sockaddr_in loopback(const std::string& address) {
    // Zero-initialising leaves the port at 0, so a bind to this address lets the kernel pick the
    // client's port. Only the source address is fixed.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

// A blocking client socket whose local end is bound to `from` before connecting, so the server
// sees that loopback address as the peer. It returns -1, with the socket already closed, when
// either bind or connect fails.
int connectTo(std::uint16_t port, const std::string& from = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in source = loopback(from);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
        ::close(fd);
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // Whatever `from` is, the server is always reached at 127.0.0.1. Only the client's side of the
    // address changes.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the server sends until it closes the connection or `until` passes.
std::string readUntilClosed(int fd, std::chrono::steady_clock::time_point until) {
    std::string got;
    char buf[65536];
    // Polls in 50 ms slices so the deadline is checked even while nothing arrives. A recv of 0
    // (orderly close) or an error ends the read before the deadline.
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) == 1) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            got.append(buf, static_cast<std::size_t>(n));
        }
    }
    return got;
}

// Sends raw bytes (as much as the server takes) and returns the whole answer.
std::string roundTrip(std::uint16_t port, const std::string& bytes,
                      const std::string& from = "127.0.0.1") {
    // A failed connect yields "", which parse turns into status 0. To the tests that looks the
    // same as a server that closed without answering.
    const int fd = connectTo(port, from);
    if (fd < 0) {
        return "";
    }
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    const std::string got = readUntilClosed(fd, std::chrono::steady_clock::now() + Patience);
    ::close(fd);
    return got;
}

struct Reply {
    // A default Reply, with status 0, no headers and no body, is what parse returns for anything
    // that is not an HTTP/1.x response.
    int status = 0;                             // 0: closed without an answer
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    // An absent header comes back as "", which the tests use to mean "not sent".
    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};

Reply parse(const std::string& raw) {
    Reply r;
    // rfind with position 0 only matches at the start, so this is a prefix test for the status
    // line.
    if (raw.rfind("HTTP/1.", 0) != 0) {
        return r;
    }
    // In "HTTP/1.1 404 Not Found" the three digits start at index 9, so substr(9, 3) is "404".
    r.status = std::stoi(raw.substr(9, 3));
    const std::size_t end = raw.find("\r\n\r\n");
    std::size_t pos = raw.find("\r\n") + 2;
    while (pos < end) {
        const std::size_t eol = raw.find("\r\n", pos);
        const std::string line = raw.substr(pos, eol - pos);
        // Each header line is split at its first ':' and the value is taken two characters later,
        // skipping ": ". A repeated header keeps only its last value in the map.
        std::string name = line.substr(0, line.find(':'));
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        r.headers[name] = line.substr(line.find(':') + 2);
        pos = eol + 2;
    }
    // Everything after the blank line is body. Without a blank line there is no body, as with a
    // reply cut short.
    r.body = end == std::string::npos ? "" : raw.substr(end + 4);
    return r;
}

Reply request(std::uint16_t port, const std::string& method, const std::string& target,
              const std::string& extraHeaders = "", const std::string& from = "127.0.0.1") {
    // "Connection: close" makes the server end the connection after one reply, so readUntilClosed
    // returns at once instead of waiting out Patience. Each header in extraHeaders must end with
    // "\r\n".
    return parse(roundTrip(port,
                           method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                               extraHeaders + "Connection: close\r\n\r\n",
                           from));
}

// Raises the open-file limit for tests that hold many connections; false when it cannot.
bool allowOpenFiles(rlim_t count) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Only the soft limit can be raised here, and never beyond the hard limit. A hard limit below
    // `count` ends the attempt at once.
    if (files.rlim_max < count) {
        return false;
    }
    // std::max keeps a soft limit that is already higher than `count` rather than lowering it.
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, count);
    return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
}

// Clients that keep their connections open: each sends one keep-alive request, reads the
// reply and holds on. One the server closes (or refuses) is opened again after a pause when
// `reopen`, as a polling page would. Runs on its own thread until destroyed.
class KeepAliveCrowd {
public:
    // One Client per entry of `from`, so an address listed n times opens n connections from it.
    // The thread starts last, after m_clients is complete, because run reads the vector without a
    // lock.
    KeepAliveCrowd(std::uint16_t port, const std::vector<std::string>& from, bool reopen)
        : m_port(port), m_reopen(reopen) {
        for (const std::string& f : from) {
            m_clients.push_back({-1, f, false, false, false});
        }
        m_thread = std::thread([this] { run(); });
    }
    // Stops and joins the thread before closing the sockets, so run never polls or reads a
    // descriptor closed under it.
    ~KeepAliveCrowd() {
        m_stop = true;
        m_thread.join();
        for (const Client& c : m_clients) {
            if (c.fd >= 0) {
                ::close(c.fd);
            }
        }
    }
    // Connections answered and still open.
    int held() const { return m_held; }

private:
    // fd is -1 while not connected. `opened` records that the client was ever opened, so without
    // m_reopen a closed client stays closed. openAt is the earliest time of its next open, and it
    // starts at the clock's epoch so the first open is immediate.
    struct Client {
        int fd;
        std::string from;
        bool opened, sent, answered;
        std::chrono::steady_clock::time_point openAt{};
    };

    // The socket is non-blocking, so connect returns while still in progress. POLLOUT later marks
    // it writable, and only then is the request sent. Neither bind's nor connect's result is
    // checked here: the poll loop handles a dead socket through POLLERR or POLLHUP.
    void open(Client& c) {
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const sockaddr_in source = loopback(c.from);
        sockaddr_in server = loopback("127.0.0.1");
        server.sin_port = htons(m_port);
        ::bind(c.fd, reinterpret_cast<const sockaddr*>(&source), sizeof source);
        ::connect(c.fd, reinterpret_cast<const sockaddr*>(&server), sizeof server); // in progress
        c.opened = true;
        // A reopened client starts over: it must send its request again and be answered again
        // before it counts as held.
        c.sent = c.answered = false;
    }

    // Each round opens the clients that are due and polls all of them for up to 20 ms. It then
    // sends the single request once a socket is writable, drains any reply bytes, and closes on
    // error, hangup or end of stream. Last it recounts the held connections. pollfd i always
    // belongs to m_clients[i], because each round pushes exactly one entry per client in order.
    void run() {
        const std::string get = "GET /api/status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        std::vector<pollfd> fds;
        while (!m_stop) {
            const auto now = std::chrono::steady_clock::now();
            fds.clear();
            for (Client& c : m_clients) {
                // A client is opened when it is closed, its pause is over, and it either was never
                // opened or m_reopen allows another try.
                if (c.fd < 0 && (!c.opened || m_reopen) && now >= c.openAt) {
                    open(c);
                }
                // POLLOUT is asked for only until the request is out. A writable idle socket would
                // otherwise wake poll every round.
                const short events = static_cast<short>(POLLIN | (c.sent ? 0 : POLLOUT));
                // A closed client still gets an entry, with no events, to keep the indices
                // aligned. poll ignores negative descriptors and leaves their revents at 0.
                fds.push_back({c.fd, c.fd < 0 ? short(0) : events, 0});
            }
            ::poll(fds.data(), fds.size(), 20);
            int held = 0;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                Client& c = m_clients[i];
                char buf[4096];
                const short got = fds[i].revents;
                bool gone = (got & (POLLERR | POLLHUP)) != 0;
                if (!gone && (got & POLLOUT) && !c.sent) {
                    // `sent` becomes true only when send wrote something. The short request is
                    // expected to leave in one send.
                    c.sent = ::send(c.fd, get.data(), get.size(), MSG_NOSIGNAL) > 0;
                }
                if (!gone && (got & POLLIN)) {
                    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                    // recv returning 0 means the server closed the connection, and a negative
                    // result is treated the same. `answered` stays true once any reply byte has
                    // come.
                    gone = n <= 0;
                    c.answered = c.answered || n > 0;
                }
                if (gone) {
                    ::close(c.fd);
                    c.fd = -1;
                    // A 300 ms pause before reopening keeps a refused or dropped client from
                    // reconnecting in a tight loop.
                    c.openAt = now + 300ms;
                }
                // Held means open and already answered: a connection the server accepted and
                // served and now keeps.
                held += c.fd >= 0 && c.answered ? 1 : 0;
            }
            // Published through the atomic so held() on the test thread reads a whole round's
            // count.
            m_held = held;
        }
    }

    std::uint16_t m_port;
    bool m_reopen;
    std::vector<Client> m_clients;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_held = 0;
    std::thread m_thread;
};

// Fills every third bearing of every band and leaves the rest zero; the WebHistory listing test
// expects 120 filled bearings per band. Distance grows with band and with bearing mod 50. At scale
// 1 the largest is band 3 at bearing 99: 20 + 90 + 49 = 159. The two other values of a cell are
// coordinates spread around the home point 52, 4.
PlotTable samplePlot(double scale) {
    PlotTable t{};
    for (int band = 0; band < BandCount; ++band) {
        for (int b = 0; b < BearingCount; b += 3) {
            const double d = scale * (20.0 + band * 30.0 + b % 50);
            t[band][b] = {d, 52.0 + d / 60.0 * std::cos(b * 0.0174533),
                          4.0 + d / 40.0 * std::sin(b * 0.0174533)};
        }
    }
    return t;
}

std::shared_ptr<StationSnapshot> sampleSnapshot() {
    auto s = std::make_shared<StationSnapshot>();
    // Both generations start at 1. The tests publish later snapshots with higher generations to
    // make cached replies stale.
    s->generation = s->coverageGeneration = 1;
    s->plot = samplePlot(1.0);
    s->homeLat = 52.0;
    s->homeLon = 4.0;
    s->connected = true;
    s->feed = "127.0.0.1:30003";
    // The counters here are what the status route must echo; FixedRoutes looks for
    // "totalMsgs":45123.
    s->rateLine = "Msg rate: 12 msgs/sec - Total msgs: 45k - Ignored msgs: 3";
    s->msgRate = 12;
    s->totalMsgs = 45123;
    s->ignoredMsgs = 3;
    s->contact.modeSId = "4CA2D1";
    return s;
}

// Every file below the folder with its size and time: what "nothing written" compares.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>
folderState(const fs::path& d) {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
    for (const auto& e : fs::recursive_directory_iterator(d)) {
        // Directories are recorded with size 0, so only their presence and modification time take
        // part in the comparison.
        out[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
    }
    return out;
}

class WebPage : public ::testing::Test {
protected:
    // Besides the one dated history set, the folder holds an undated ".dat" and a secret file. No
    // route may list or serve either of them.
    void SetUp() override {
        const PlotTable h = samplePlot(0.5);
        // The history set is the table's raw bytes. Its scale 0.5 differs from the live plot's
        // 1.0, so history and live replies can be told apart.
        writeFile(dir.path() / (HistoryName + ".dat"),
                  std::string(reinterpret_cast<const char*>(&h), sizeof h));
        writeFile(dir.path() / "rizuzez1.dat", std::string(sizeof h, '\0')); // not history
        writeFile(dir.path() / "secret.txt", "root:x:0:0\n");
        board.publish(sampleSnapshot());
        start();
    }
    // A fresh server is built from the current `settings`. Tests that change a limit stop the
    // server, edit `settings`, and call start again. Each test reads the port the server reports
    // rather than choosing one.
    void start() {
        server = std::make_unique<HttpServer>(site, settings);
        server->start();
        port = server->port();
    }

    // Declaration order matters: history needs dir, site needs board and history, and server is
    // destroyed first, before the objects it serves from.
    TempDir dir;
    SnapshotBoard board;
    HistoryFolder history{dir.path().string()};
    StationSite site{board, history, SiteSettings{}};
    // Short idle and request limits (1 s and 2 s) keep the slow-client test brief. Tests that need
    // connections to stay open raise them before restarting.
    HttpSettings settings = [] {
        HttpSettings s;
        s.idleTimeoutSeconds = 1;
        s.requestSeconds = 2;
        return s;
    }();
    std::unique_ptr<HttpServer> server;
    std::uint16_t port = 0;
};

TEST_F(WebPage, FixedRoutesAnswerFromTheSnapshotAndTheFolder) {
    const StationSnapshot& s = *board.current();
    const PlotTable h = samplePlot(0.5);
    // Expected bodies come from the same rendering functions the server uses. The cases therefore
    // check routing, parameter parsing and defaults, not the drawings themselves.
    struct Case {
        std::string target;
        int status;
        std::string type;
        std::string body; // the whole body, or (with a leading '~') a part of it
    };
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8", "~<script type=\"module\" src=\"js/main.js\">"},
        {"/js/map.js", 200, "text/javascript; charset=utf-8", "~export"},
        {"/leaflet/leaflet.esm.js", 200, "text/javascript; charset=utf-8", "~Leaflet"},
        {"/api/status.json", 200, "application/json", "~\"totalMsgs\":45123"},
        {"/api/coverage.json", 200, "application/json", "~\"#440154\""},
        {"/api/outlines.geojson", 200, "application/geo+json",
         coverageGeoJson(s.plot, 52.0, 4.0, everyMapLayer())},
        {"/api/outlines.geojson?band=2", 200, "application/geo+json",
         coverageGeoJson(s.plot, 52.0, 4.0, {2})},
        {"/api/tar1090.json?band=all", 200, "application/json", tar1090Range(s.plot, 4)},
        {"/api/plot.svg", 200, "image/svg+xml", radarPlotSvg(s.plot, 300, 4)},
        {"/api/plot.svg?range=120&band=1", 200, "image/svg+xml", radarPlotSvg(s.plot, 120, 1)},
        {"/api/history.json", 200, "application/json", "~\"" + HistoryName + "\""},
        {"/api/history/" + HistoryName + ".geojson", 200, "application/geo+json",
         coverageGeoJson(h, 52.0, 4.0, everyMapLayer())},
        {"/api/plot.svg?range=59", 400, "text/plain; charset=utf-8", "~range"},
        {"/api/plot.svg?range=1e2", 400, "text/plain; charset=utf-8", "~range"},
        {"/api/outlines.geojson?band=5", 400, "text/plain; charset=utf-8", "~band"},
        {"/api/elsewhere.json", 404, "text/plain; charset=utf-8", "not found\n"},
    };
    // Every reply, errors included, must carry the nosniff header and a script policy limited to
    // 'self' with no "unsafe" source.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Reply r = request(port, "GET", c.target);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.header("content-type"), c.type);
        if (c.body.starts_with("~")) {
            EXPECT_NE(r.body.find(c.body.substr(1)), std::string::npos) << r.body.substr(0, 300);
        } else {
            EXPECT_EQ(r.body, c.body);
        }
        EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
        const std::string csp = r.header("content-security-policy");
        EXPECT_NE(csp.find("script-src 'self';"), std::string::npos) << csp;
        EXPECT_EQ(csp.find("unsafe"), std::string::npos) << csp;
    }
    // The listing must hold exactly the one dated set, neither the undated ".dat" nor secret.txt.
    const std::string list = request(port, "GET", "/api/history.json").body;
    EXPECT_EQ(list.find("secret"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(list)["entries"].size(), 1u) << list;
}

// A reply's ETag sent back as If-None-Match must give 304 with no body. HEAD must give 200 with no
// body but the Content-Length of the full GET body.
TEST_F(WebPage, UnchangedRepliesCostA304AndHeadHasNoBody) {
    const Reply status = request(port, "GET", "/api/status.json");
    const Reply outlines = request(port, "GET", "/api/outlines.geojson");
    ASSERT_FALSE(status.header("etag").empty());
    for (const Reply* r : {&status, &outlines}) {
        // One loop covers both routes. The reply's address picks the target it came from.
        const std::string target = r == &status ? "/api/status.json" : "/api/outlines.geojson";
        const Reply again =
            request(port, "GET", target, "If-None-Match: " + r->header("etag") + "\r\n");
        EXPECT_EQ(again.status, 304) << target;
        EXPECT_TRUE(again.body.empty());
        const Reply head = request(port, "HEAD", target);
        EXPECT_EQ(head.status, 200);
        EXPECT_TRUE(head.body.empty());
        EXPECT_EQ(head.header("content-length"), std::to_string(r->body.size()));
    }
    // A new tick without a coverage change: new status, the map's files stay cached.
    auto next = sampleSnapshot();
    // Only `generation` moves while coverageGeneration stays at 1. The status ETag must change,
    // but the coverage-derived outlines must still match.
    next->generation = 2;
    next->totalMsgs = 45200;
    board.publish(next);
    EXPECT_EQ(
        request(port, "GET", "/api/status.json", "If-None-Match: " + status.header("etag") + "\r\n")
            .status,
        200);
    EXPECT_EQ(request(port, "GET", "/api/outlines.geojson",
                      "If-None-Match: " + outlines.header("etag") + "\r\n")
                  .status,
              304);
}

TEST_F(WebPage, HostileRequestsAreRefusedAndWriteNothing) {
    // Taken before any hostile request so that any file created, grown or touched by them shows up
    // in the final comparison.
    const auto before = folderState(dir.path());
    const std::string longName(5000, 'a');
    const std::string huge(100000, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        // Each case lists every outcome it accepts, because the server or the HTTP library may
        // refuse some requests at different stages.
        std::set<int> allowed; // 0: closed without an answer
    };
    auto get = [](const std::string& target) {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    };
    const Case cases[] = {
        {"dot segments", get("/../../../../etc/passwd"), {400, 404}},
        {"encoded traversal", get("/api/history/..%2f..%2f..%2fetc%2fpasswd.geojson"), {404}},
        {"encoded dots", get("/api/history/%2e%2e%2frizuzez1.geojson"), {404}},
        {"data file by path", get("/api/history/rizuzez1.dat"), {404}},
        {"absolute path", get("/api/history//etc/passwd.geojson"), {404}},
        {"listed name with NUL", get("/api/history/" + HistoryName + "%00.geojson"), {404}},
        {"listed name, NUL, more", get("/api/history/" + HistoryName + "%00/x.geojson"), {404}},
        {"overlong name", get("/api/history/" + longName + ".geojson"), {404, 414}},
        {"page file then traversal", get("/index.html%2f..%2f..%2fsecret.txt"), {404}},
        {"leaflet traversal", get("/leaflet/../../secret.txt"), {400, 404}},
        {"absolute form", get("http://127.0.0.1/../secret.txt"), {400, 404}},
        {"POST with a body",
         "POST /api/status.json HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello",
         {405}},
        {"PUT", "PUT /secret.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\nx", {405}},
        {"DELETE", get("/api/history.json").replace(0, 3, "DELETE"), {405}},
        {"GET with a body", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", {400}},
        {"huge header", "GET / HTTP/1.1\r\nHost: x\r\nX-A: " + huge + "\r\n\r\n", {0, 431}},
        {"huge request line", get("/" + huge), {0, 414}},
        {"no Host", "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", {400}},
        {"not HTTP",
         std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n",
         {0, 400}},
    };
    // Whatever the status, no reply may contain the secret file's text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = parse(roundTrip(port, c.bytes));
        EXPECT_TRUE(c.allowed.count(r.status)) << r.status << " " << r.body.substr(0, 200);
        EXPECT_EQ(r.body.find("root:"), std::string::npos);
        // The server's own replies carry the security headers; libmicrohttpd answers what it
        // cannot parse by itself, without a type and without a way to add them.
        if (r.status != 0 && r.header("content-type").empty()) {
            // A reply without a Content-Type must come from the HTTP library's own parser, so only
            // its parse-error codes are accepted there.
            EXPECT_TRUE(std::set<int>({400, 414, 431, 505}).count(r.status)) << r.status;
        } else if (r.status != 0) {
            EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
            EXPECT_EQ(r.header("referrer-policy"), "no-referrer");
            EXPECT_FALSE(r.header("content-security-policy").empty());
        }
    }
    // After all the hostile cases the server still serves normally, and the folder is exactly as
    // it was before.
    EXPECT_EQ(request(port, "GET", "/api/status.json").status, 200);
    EXPECT_EQ(folderState(dir.path()), before);
}

TEST_F(WebPage, SlowAndStalledClientsAreCutWhileOthersAreServed) {
    // One sends half a request and stops; one trickles a header byte every 200 ms, never
    // silent long enough for the idle limit, and is cut by the request time limit.
    const int stalled = connectTo(port);
    const int trickling = connectTo(port);
    ASSERT_GE(stalled, 0);
    ASSERT_GE(trickling, 0);
    const std::string start = "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    ::send(stalled, start.data(), start.size(), MSG_NOSIGNAL);
    ::send(trickling, start.data(), start.size(), MSG_NOSIGNAL);
    // Both half-sent requests are still open while this ordinary request must be answered.
    EXPECT_EQ(request(port, "GET", "/api/status.json").status, 200);
    bool cut = false;
    // 100 tries of 200 ms bound the wait at 20 s. The trickle stays under the 1 s idle limit, so
    // only the 2 s request limit can end it.
    for (int i = 0; i < 100 && !cut; ++i) { // at most 20 s
        std::this_thread::sleep_for(200ms);
        // The first write after the server closes may still succeed. A later one fails once the
        // reset has arrived, and MSG_NOSIGNAL keeps that failure from raising SIGPIPE.
        cut = ::send(trickling, "a", 1, MSG_NOSIGNAL) < 0;
    }
    EXPECT_TRUE(cut) << "the trickling client was never cut";
    const auto until = std::chrono::steady_clock::now() + Patience;
    // An empty result with time to spare means the stalled client was closed without any reply
    // bytes, well before Patience ran out.
    EXPECT_EQ(readUntilClosed(stalled, until), ""); // closed without an answer
    EXPECT_LT(std::chrono::steady_clock::now(), until);
    ::close(stalled);
    ::close(trickling);
}

TEST_F(WebPage, AThousandConnectionsAreBoundedAndServiceResumes) {
    // Room for the 1000 client sockets and the server's accepted ends, which live in this same
    // process, plus a margin.
    if (!allowOpenFiles(2600)) {
        GTEST_SKIP() << "needs 2,600 open files";
    }
    server->stop();
    // With the 30 s idle limit the server keeps every connection it accepted for the whole count.
    settings.idleTimeoutSeconds = 30; // all of them stay open while counted
    start();
    std::vector<int> fds;
    for (int i = 0; i < 1000; ++i) {
        // From 20 addresses: within each address's limit, beyond the server's.
        const int fd = connectTo(port, "127.0.2." + std::to_string(1 + i % 20));
        if (fd >= 0) {
            fds.push_back(fd);
        }
    }
    // Beyond the limit connections wait unaccepted in the kernel's queue (or are refused):
    // the server's own sockets, in this process beside the clients', stay within the limit.
    std::this_thread::sleep_for(500ms);
    int sockets = 0;
    // Every socket of the process is counted: the clients' ends, the server's accepted ends and
    // its listening sockets. Connections still waiting in the kernel's accept queue have no
    // descriptor yet.
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        sockets += fs::read_symlink(e.path(), ec).string().starts_with("socket:") ? 1 : 0;
    }
    // Taking away the client ends leaves the server's sockets. That count must stay within the
    // connection limit and still show that well over 100 were accepted.
    const int held = sockets - static_cast<int>(fds.size());
    EXPECT_LE(held, static_cast<int>(settings.connectionLimit) + 4); // + listening sockets
    EXPECT_GT(held, 100);
    for (const int fd : fds) {
        ::close(fd);
    }
    Reply r;
    // Up to 50 tries, 100 ms apart, give the server about 5 s to notice the closes and free its
    // slots.
    for (int i = 0; i < 50 && r.status != 200; ++i) { // until the closes are seen
        r = request(port, "GET", "/api/status.json");
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(r.status, 200);
}

TEST_F(WebPage, KeepAliveCrowdsLeaveASlotForANewcomer) {
    if (!allowOpenFiles(2600)) {
        GTEST_SKIP() << "needs 2,600 open files";
    }
    auto addresses = [](const std::string& prefix, int count, int each) {
        std::vector<std::string> out;
        for (int i = 0; i < count * each; ++i) {
            out.push_back(prefix + std::to_string(1 + i % count));
        }
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::string> crowd; // one client address per connection
        bool reopen;
        std::string newcomer;
        int mostHeld; // connections the crowd may hold at once
    };
    const Case cases[] = {
        {"512 clients of one address", addresses("127.0.3.", 1, 512), true, "127.0.0.2", 64},
        {"512 clients of 32 addresses, 16 each", addresses("127.0.4.", 32, 16), true, "127.0.0.2",
         512},
        // A proxy or a household: one address, its idle connections make room for its next.
        {"64 idle clients of the newcomer's address", addresses("127.0.5.", 1, 64), false,
         "127.0.5.1", 64},
    };
    server->stop();
    // With both limits at 60 s no connection times out during a case. Any room for the newcomer
    // must come from how the server treats its full table.
    settings.idleTimeoutSeconds = 60; // neither limit frees a slot while the case runs
    settings.requestSeconds = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh server so one crowd's connections cannot affect the next case.
        start();
        {
            // The block ends the crowd, closing its sockets, before the server is stopped.
            const KeepAliveCrowd crowd(port, c.crowd, c.reopen);
            std::this_thread::sleep_for(2s); // the crowd has its connections, idle a second
            const auto asked = std::chrono::steady_clock::now();
            const Reply r = request(port, "GET", "/api/status.json", "", c.newcomer);
            EXPECT_EQ(r.status, 200);
            std::cout << c.name << ": newcomer answered in "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - asked)
                             .count()
                      << " ms, the crowd holding " << crowd.held() << "\n";
            EXPECT_LE(crowd.held(), c.mostHeld);
            // The lower bound checks that the crowd was really served and holding connections, not
            // refused almost entirely.
            EXPECT_GT(crowd.held(), c.mostHeld / 2);
        }
        server->stop();
    }
}

TEST_F(WebPage, ReadersNeverSeeHalfAPublication) {
    // Every cell of publication n holds distance n: a torn snapshot would mix two values.
    // Generations start above the fixture's own snapshot (generation 1, mixed distances), which
    // must be replaced before any reader asks and must not share an ETag with publication 1.
    const auto publish = [&](int n) {
        auto s = sampleSnapshot();
        for (auto& band : s->plot) {
            for (PlotCell& p : band) {
                p = {double(n), 52.0, 4.0};
            }
        }
        // Publication n gets generation n + 1. Publication 1 is therefore generation 2, and no
        // ETag is shared with the fixture's generation 1.
        s->generation = s->coverageGeneration = static_cast<std::uint64_t>(n) + 1;
        board.publish(s);
    };
    publish(1);
    std::atomic<bool> done = false;
    std::thread publisher([&] {
        // About 300 publications at least 2 ms apart keep the board changing for the readers'
        // whole run.
        for (int n = 2; n <= 300 && !done; ++n) {
            publish(n);
            std::this_thread::sleep_for(2ms);
        }
        done = true;
    });
    std::atomic<int> checked = 0, torn = 0;
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                const Reply reply = request(port, "GET", "/api/coverage.json");
                // Non-200 replies are skipped, so only complete bodies are checked.
                if (reply.status != 200) {
                    continue;
                }
                std::set<double> values;
                const nlohmann::json doc = nlohmann::json::parse(reply.body);
                for (const auto& band : doc.at("bands")) {
                    for (const auto& cell : band) {
                        values.insert(cell[0].get<double>());
                    }
                }
                ++checked;
                // A reply counts as torn when its cells hold more than one distance: parts of two
                // publications.
                torn += values.size() == 1 ? 0 : 1;
            }
        });
    }
    publisher.join();
    for (std::thread& t : readers) {
        t.join();
    }
    // At least some reads must have happened during publishing, or a zero torn count would prove
    // nothing.
    EXPECT_GT(checked, 10);
    EXPECT_EQ(torn, 0);
}

TEST_F(WebPage, CompareRoutesTakeListedNamesOrLiveOnly) {
    const StationSnapshot& s = *board.current();
    const PlotTable h = samplePlot(0.5);
    // `a` names the listed history set and `b` the live coverage. These are the two kinds of side
    // the compare routes accept.
    const std::string all = "a=" + HistoryName + "&b=live";
    struct Case {
        std::string target;
        int status;
        std::string body; // the whole body, or (with a leading '~') a part of it
    };
    // Missing or empty names give 400. Any name that is not exactly `live` or a listed entry gives
    // 404 with the same body: a path, a file name with ".dat", a NUL, an undated set, or a
    // 3000-character string.
    const Case cases[] = {
        {"/api/compare.json?" + all, 200,
         comparisonJson(compareCoverage(h, s.plot), {0, 1, 2, 3, AllBands}, HistoryName, "live")},
        {"/api/compare.json?a=live&b=live", 200,
         comparisonJson(compareCoverage(s.plot, s.plot), {0, 1, 2, 3, AllBands}, "live", "live")},
        {"/api/compare.geojson?" + all, 200,
         comparisonGeoJson(h, s.plot, AllBands, 52.0, 4.0, HistoryName, "live")},
        {"/api/compare.geojson?" + all + "&band=1", 200,
         comparisonGeoJson(h, s.plot, 1, 52.0, 4.0, HistoryName, "live")},
        {"/api/compare.svg?" + all + "&band=2&range=120", 200,
         comparisonPlotSvg(h, s.plot, 2, 120, 360, nullptr, HistoryName, "live")},
        {"/api/compare.svg?" + all, 200,
         comparisonPlotSvg(h, s.plot, AllBands, 300, 360, nullptr, HistoryName, "live")},
        // Hostile or wrong parameters: a name is only ever looked up in the listing.
        {"/api/compare.json?a=live", 400, "b: expected live or a history entry's name\n"},
        {"/api/compare.json?b=live&a=", 400, "a: expected live or a history entry's name\n"},
        {"/api/compare.json?a=rizuzez1&b=live", 404, "not found\n"},
        {"/api/compare.json?a=..%2F..%2Fetc%2Fpasswd&b=live", 404, "not found\n"},
        {"/api/compare.json?a=%2Fetc%2Fpasswd&b=live", 404, "not found\n"},
        {"/api/compare.json?a=" + HistoryName + ".dat&b=live", 404, "not found\n"},
        {"/api/compare.json?a=" + HistoryName + "%00&b=live", 404, "not found\n"},
        {"/api/compare.json?a=live&b=secret.txt", 404, "not found\n"},
        {"/api/compare.json?a=live&b=" + std::string(3000, 'x'), 404, "not found\n"},
        {"/api/compare.svg?" + all + "&range=361", 400, "~range"},
        {"/api/compare.svg?" + all + "&band=-1", 400, "~band"},
        {"/api/compare.geojson?" + all + "&band=all%00", 400, "~band"},
        {"/api/compare.csv?" + all, 404, "not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.substr(0, 120));
        const Reply r = request(port, "GET", c.target);
        EXPECT_EQ(r.status, c.status);
        if (c.body.starts_with("~")) {
            EXPECT_NE(r.body.find(c.body.substr(1)), std::string::npos) << r.body.substr(0, 300);
        } else {
            EXPECT_EQ(r.body, c.body);
        }
        EXPECT_EQ(r.body.find("root:"), std::string::npos);
    }
    // Cached like the other routes; a new coverage makes the live side new.
    const Reply first = request(port, "GET", "/api/compare.json?" + all);
    const std::string again = "If-None-Match: " + first.header("etag") + "\r\n";
    // The compare reply is cached by ETag like the other routes.
    EXPECT_EQ(request(port, "GET", "/api/compare.json?" + all, again).status, 304);
    auto next = sampleSnapshot();
    // A new coverageGeneration with a different plot changes the live side, so the old ETag must
    // now yield a fresh 200.
    next->generation = next->coverageGeneration = 2;
    next->plot = samplePlot(0.8);
    board.publish(next);
    const Reply changed = request(port, "GET", "/api/compare.json?" + all, again);
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, comparisonJson(compareCoverage(h, next->plot), {0, 1, 2, 3, AllBands},
                                           HistoryName, "live"));
}

TEST_F(WebPage, TheoreticalRangeDrawnOnPlotAndMapWhenGiven) {
    Horizon horizon;
    // Two rings of 36 points each, 10 steps apart, whose size grows with `alt`. The two rings are
    // told apart by their drawn size.
    for (const double alt : {3048.0, 12192.0}) {
        HorizonRing ring{alt, {}};
        for (int k = 0; k < 360; k += 10) {
            const double nm = alt / 100.0;
            ring.points.push_back({52.0 + nm / 60.0 * std::cos(k * 0.0174533),
                                   4.0 + nm / 37.0 * std::sin(k * 0.0174533)});
        }
        horizon.rings.push_back(ring);
    }
    SiteSettings siteSettings;
    siteSettings.horizon = horizon;
    // A second site and server with a horizon; the fixture's server, built without one, stays
    // running beside it.
    const StationSite withRange(board, history, siteSettings);
    HttpServer server2(withRange, settings);
    server2.start();
    const StationSnapshot& s = *board.current();
    const std::vector<PolarPoint> low = projectRing(horizon.rings[0], 52.0, 4.0);
    const std::vector<PolarPoint> high = projectRing(horizon.rings[1], 52.0, 4.0);
    // The assertions fix which ring each choice draws: band 0 and band=1 of the map take the first
    // ring, while all bands, on the plot and on the map, take the second.
    EXPECT_EQ(request(server2.port(), "GET", "/api/plot.svg?band=0&range=60").body,
              radarPlotSvg(s.plot, 60, 0, &low));
    EXPECT_EQ(request(server2.port(), "GET", "/api/plot.svg").body,
              radarPlotSvg(s.plot, 300, SelectorAllBands, &high));
    // Passing a ring must change the drawing, or the equalities above would hold even if the ring
    // were ignored.
    EXPECT_NE(radarPlotSvg(s.plot, 60, 0, &low), radarPlotSvg(s.plot, 60, 0));
    EXPECT_EQ(request(server2.port(), "GET", "/api/horizon.geojson?band=1").body,
              horizonGeoJson(horizon, {0}));
    EXPECT_EQ(request(server2.port(), "GET", "/api/horizon.geojson?band=all").body,
              horizonGeoJson(horizon, {1}));
    EXPECT_NE(request(server2.port(), "GET", "/api/config.json").body.find("\"horizon\":true"),
              std::string::npos);
    // Without a file: no ring, no route.
    EXPECT_EQ(request(port, "GET", "/api/horizon.geojson").status, 404);
    EXPECT_NE(request(port, "GET", "/api/config.json").body.find("\"horizon\":false"),
              std::string::npos);
    server2.stop();
}

// Only names with the exact lower-case prefix, a well-formed date, an optional time and ".dat" are
// listed. Also excluded: a name with a commit marker, a short file, a directory and a ".tmp" file.
// The result is ordered newest first, a timed set before the bare date of the same day.
TEST(WebHistory, ListsWholeDatedAndTimedSetsNewestFirst) {
    TempDir dir;
    const PlotTable t = samplePlot(1.0);
    const std::string table(reinterpret_cast<const char*>(&t), sizeof t);
    for (const char* name :
         {"rizuzez1.2026-01-01.dat", "rizuzez1.2026-01-02.06-00.dat", "rizuzez1.2026-01-02.dat",
          "rizuzez1.2026-01-03.dat", // being saved: its commit marker is there
          "rizuzez1.2026-1-04.dat",  // not a date
          "rizuzez1.2026-01-05.12-00.dat.tmp", "rizuzez1.dat", "RIZUZEZ1.2026-01-06.dat"}) {
        writeFile(dir.path() / name, table);
    }
    writeFile(dir.path() / "rizuzez1.2026-01-03.commit", "");
    writeFile(dir.path() / "rizuzez1.2026-01-07.dat", table.substr(0, 100)); // short
    fs::create_directories(dir.path() / "rizuzez1.2026-01-08.dat");

    const HistoryFolder folder(dir.path().string());
    std::vector<std::string> names;
    for (const HistoryEntry& e : folder.list()) {
        names.push_back(e.name + " " + e.time);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"rizuzez1.2026-01-02.06-00 2026-01-02 06:00",
                                               "rizuzez1.2026-01-02 2026-01-02",
                                               "rizuzez1.2026-01-01 2026-01-01"}));
    const HistoryEntry first = folder.list().front();
    // samplePlot fills every third bearing, 120 per band.
    EXPECT_EQ(first.bearingsFilled, (std::array<int, BandCount>{120, 120, 120, 120}));
    // The furthest distance at scale 1 is band 3 at bearing 99: 20 + 90 + 49.
    EXPECT_DOUBLE_EQ(first.furthestNm, 20.0 + 90.0 + 49.0);
    // table() finds only listed names: not the set being saved, nor the undated file.
    EXPECT_TRUE(folder.table("rizuzez1.2026-01-01").has_value());
    EXPECT_FALSE(folder.table("rizuzez1.2026-01-03").has_value());
    EXPECT_FALSE(folder.table("rizuzez1").has_value());
}

// The folder's time as of a minute ago (plus `ms`): a folder nobody changed lately.
void settleFolder(const fs::path& dir, int ms = 0) {
    fs::last_write_time(dir,
                        fs::file_time_type::clock::now() - 1min + std::chrono::milliseconds(ms));
}

std::vector<std::string> listedNames(const HistoryFolder& folder) {
    std::vector<std::string> names;
    // listing() returns a pointer. Comparing two results tells whether the folder was read again.
    for (const HistoryEntry& e : *folder.listing()) {
        names.push_back(e.name);
    }
    return names;
}

TEST(WebHistory, ListingKeptUntilTheFolderChanges) {
    TempDir dir;
    const PlotTable t = samplePlot(1.0);
    const std::string table(reinterpret_cast<const char*>(&t), sizeof t);
    writeFile(dir.path() / "rizuzez1.2026-01-01.dat", table);
    writeFile(dir.path() / "rizuzez1.2026-01-02.dat", table);
    writeFile(dir.path() / "rizuzez1.2026-01-03.dat", table);
    writeFile(dir.path() / "rizuzez1.2026-01-03.commit", "");
    // Aged first: a folder changed within the last second is always read again, which would hide
    // the caching under test.
    settleFolder(dir.path());
    const HistoryFolder folder(dir.path().string());
    const auto first = folder.listing();
    EXPECT_EQ(folder.listing(), first) << "an unchanged folder was read again";

    // Changes by the service's saves and by other programs, each seen on the next request.
    Coverage saved;
    saved.table = samplePlot(0.7);
    saved.furthest = {123.4, 10.0, 53.0, 5.0, 30000.0};
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"a save's commit marker gone",
         [&] { fs::remove(dir.path() / "rizuzez1.2026-01-03.commit"); },
         {"rizuzez1.2026-01-03", "rizuzez1.2026-01-02", "rizuzez1.2026-01-01"}},
        {"a set saved",
         [&] { savePlotSet(saved, dir.path().string(), "rizuzez1.2026-01-04.09-00", {}); },
         {"rizuzez1.2026-01-04.09-00", "rizuzez1.2026-01-03", "rizuzez1.2026-01-02",
          "rizuzez1.2026-01-01"}},
        {"a set removed",
         [&] { fs::remove(dir.path() / "rizuzez1.2026-01-02.dat"); },
         {"rizuzez1.2026-01-04.09-00", "rizuzez1.2026-01-03", "rizuzez1.2026-01-01"}},
        {"a set copied in",
         [&] { writeFile(dir.path() / "rizuzez1.2025-12-31.dat", table); },
         {"rizuzez1.2026-01-04.09-00", "rizuzez1.2026-01-03", "rizuzez1.2026-01-01",
          "rizuzez1.2025-12-31"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an aged folder and a kept listing. Its change must show up on the
        // very next request.
        settleFolder(dir.path());
        const auto before = folder.listing();
        c.change();
        EXPECT_EQ(listedNames(folder), c.listed);
        // Ageing by a different millisecond gives the folder a new, old time. The listing read
        // then must be kept on the next call, and it must not be the object from before the
        // change.
        settleFolder(dir.path(), 1);
        const auto after = folder.listing();
        EXPECT_EQ(folder.listing(), after);
        EXPECT_NE(after, before);
    }
    // The saved set is newest, and its furthest distance comes from the saved Coverage's
    // `furthest`, not from the table.
    EXPECT_DOUBLE_EQ(folder.listing()->front().furthestNm, 123.4); // the saved set's .max
}

TEST(WebHistory, AFolderChangedWithinTheLastSecondIsReadAgain) {
    // Two changes within one step of the file system's clock leave the folder's time as the
    // first one set it: a listing taken between them must not be kept.
    TempDir dir;
    const PlotTable t = samplePlot(1.0);
    const std::string table(reinterpret_cast<const char*>(&t), sizeof t);
    writeFile(dir.path() / "rizuzez1.2026-01-01.dat", table);
    // The folder's time after the first write; it is restored after the second write to act as the
    // same clock step.
    const fs::file_time_type changed = fs::last_write_time(dir.path());
    const HistoryFolder folder(dir.path().string());
    EXPECT_EQ(listedNames(folder), std::vector<std::string>{"rizuzez1.2026-01-01"});
    writeFile(dir.path() / "rizuzez1.2026-01-02.dat", table);
    // The folder now shows its earlier time. The second set must still appear, because that time
    // lies within the last second.
    fs::last_write_time(dir.path(), changed);
    EXPECT_EQ(listedNames(folder),
              (std::vector<std::string>{"rizuzez1.2026-01-02", "rizuzez1.2026-01-01"}));
}

TEST(WebListen, ParsesAddressAndPort) {
    EXPECT_EQ(parseHttpListen("8474").address, "127.0.0.1");
    EXPECT_EQ(parseHttpListen("8474").port, 8474);
    EXPECT_EQ(parseHttpListen("0.0.0.0:80").address, "0.0.0.0");
    // An IPv6 address must be in brackets; the address comes back without them.
    EXPECT_EQ(parseHttpListen("[::1]:9000").address, "::1");
    // Rejected: empty input, port 0, ports above 65535, non-numbers, host names, an unbracketed
    // IPv6 address, and an address with no port.
    for (const char* bad : {"", "0", "65536", "x", "localhost:80", "::1:80", "1.2.3.4:", "[::1]"}) {
        EXPECT_THROW(parseHttpListen(bad), std::invalid_argument) << bad;
    }
}

} // namespace
