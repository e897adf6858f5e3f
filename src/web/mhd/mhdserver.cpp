// The web server module: libmicrohttpd adapter, requests in, WebResponder replies out.
// SPDX-License-Identifier: MIT
#include "web/mhd/mhdserver.h"

#include <microhttpd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <limits>
#include <netdb.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <utility>
#include <vector>

namespace rizuzez {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Percent-decoding in place for the path and the query. "%00" and malformed escapes stay as
// they are, so a decoded name never holds a NUL that would cut it short, and never matches a
// route or a listed name by accident.
size_t unescape(void*, MHD_Connection*, char* s) {
    char* out = s;
    for (const char* in = s; *in;) {
        if (in[0] == '%' && in[1] && in[2]) {
            const int hi = hexDigit(in[1]), lo = hexDigit(in[2]);
            if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
                *out++ = static_cast<char>(hi * 16 + lo);
                in += 3;
                continue;
            }
        }
        *out++ = *in++;
    }
    *out = '\0';
    return static_cast<size_t>(out - s);
}

MHD_Result queue(MHD_Connection* c, const WebResponder& site, const WebReply& r) {
    const std::string_view bytes = r.bytes();
    MHD_Response* response =
        r.staticBody.empty()
            ? MHD_create_response_from_buffer(bytes.size(), const_cast<char*>(bytes.data()),
                                              MHD_RESPMEM_MUST_COPY)
            : MHD_create_response_from_buffer(bytes.size(), const_cast<char*>(bytes.data()),
                                              MHD_RESPMEM_PERSISTENT);
    if (!response) {
        return MHD_NO;
    }
    MHD_add_response_header(response, "Content-Type", r.contentType.c_str());
    MHD_add_response_header(response, "Content-Security-Policy",
                            site.contentSecurityPolicy().c_str());
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "Cache-Control", r.longCache ? "max-age=3600" : "no-cache");
    if (!r.etag.empty()) {
        MHD_add_response_header(response, "ETag", r.etag.c_str());
    }
    if (r.status == 405) {
        MHD_add_response_header(response, "Allow", "GET, HEAD");
    }
    const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(r.status), response);
    MHD_destroy_response(response);
    return ok;
}

MHD_Result answer(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                  const char*, size_t*, void** requestState) {
    MhdServer& server = *static_cast<MhdServer*>(cls);
    const WebResponder& site = server.site();
    server.answered(c);
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
        WebReply r;
        r.status = 405;
        r.body = "only GET and HEAD\n";
        // Answered on the first call, with the headers: a body is never read, and the
        // connection closes after the reply.
        return queue(c, site, r);
    }
    if (*requestState == nullptr &&
        (MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Content-Length") ||
         MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Transfer-Encoding"))) {
        WebReply r;
        r.status = 400;
        r.body = "a GET or HEAD request carries no body\n";
        return queue(c, site, r);
    }
    // The first call comes with the headers: answering only on the next one lets
    // libmicrohttpd keep the connection alive for the next request.
    static char headersSeen;
    if (*requestState == nullptr) {
        *requestState = &headersSeen;
        return MHD_YES;
    }
    WebRequest request;
    request.path = url;
    request.query = [c](std::string_view name) -> std::optional<std::string> {
        const char* v =
            MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, std::string(name).c_str());
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const char* inm = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "If-None-Match");
    request.ifNoneMatch = inm ? inm : "";
    WebReply r;
    try {
        r = site.get(request);
    } catch (const std::exception&) {
        r = WebReply{};
        r.status = 500;
        r.body = "internal error\n";
    }
    return queue(c, site, r);
}

void notify(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
    MhdServer& server = *static_cast<MhdServer*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        server.opened(c);
    } else {
        server.closed(c);
    }
}

// A request is done: its reply sent whole, or its connection gone.
void requestCompleted(void* cls, MHD_Connection* c, void**, MHD_RequestTerminationCode) {
    static_cast<MhdServer*>(cls)->completed(c);
}

// The client's address as bytes, without its port: what the per-address limit counts.
std::string clientAddress(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) {
        return {};
    }
    if (info->client_addr->sa_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(info->client_addr)->sin6_addr;
        return std::string(reinterpret_cast<const char*>(&a), sizeof a);
    }
    if (info->client_addr->sa_family == AF_INET) {
        const in_addr& a = reinterpret_cast<const sockaddr_in*>(info->client_addr)->sin_addr;
        return std::string(reinterpret_cast<const char*>(&a), sizeof a);
    }
    return {};
}

} // namespace

MhdServer::MhdServer(const WebResponder& site, HttpSettings settings)
    : m_site(site), m_settings(std::move(settings)) {}

MhdServer::~MhdServer() {
    stop();
}

void MhdServer::start() {
    if (m_daemon) {
        return;
    }
    sockaddr_storage addr{};
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL;
    const std::string where =
        (m_settings.address.find(':') != std::string::npos ? "[" + m_settings.address + "]"
                                                           : m_settings.address) +
        ":" + std::to_string(m_settings.port);
    if (auto* a6 = reinterpret_cast<sockaddr_in6*>(&addr);
        inet_pton(AF_INET6, m_settings.address.c_str(), &a6->sin6_addr) == 1) {
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(m_settings.port);
        flags |= MHD_USE_IPv6;
    } else if (auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
               inet_pton(AF_INET, m_settings.address.c_str(), &a4->sin_addr) == 1) {
        a4->sin_family = AF_INET;
        a4->sin_port = htons(m_settings.port);
    } else {
        throw std::runtime_error(where + ": not a numeric address");
    }
    errno = 0;
    m_daemon = MHD_start_daemon(
        flags, m_settings.port, nullptr, nullptr, &answer, this, MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<sockaddr*>(&addr), MHD_OPTION_CONNECTION_LIMIT, m_settings.connectionLimit,
        MHD_OPTION_CONNECTION_TIMEOUT, m_settings.idleTimeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, m_settings.requestMemory, MHD_OPTION_THREAD_POOL_SIZE,
        m_settings.threads, MHD_OPTION_UNESCAPE_CALLBACK, &unescape, nullptr,
        MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_NOTIFY_CONNECTION, &notify, this,
        MHD_OPTION_NOTIFY_COMPLETED, &requestCompleted, this, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        m_settings.perAddressLimit, MHD_OPTION_END);
    if (!m_daemon) {
        const int e = errno;
        throw std::runtime_error(where + ": " +
                                 (e ? std::strerror(e) : "cannot listen (address in use?)"));
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_port = info ? info->port : m_settings.port;
    m_stopping = false;
    m_watchdog = std::thread([this] { watch(); });
}

void MhdServer::stop() {
    if (m_daemon) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_watchdog.join();
        MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
        m_port = 0;
    }
}

void MhdServer::opened(MHD_Connection* c) {
    std::string address = clientAddress(c);
    const Steady::time_point now = Steady::now();
    const std::lock_guard lock(m_mutex);
    m_open[c] = Open{now, now, std::move(address)};
}

void MhdServer::answered(MHD_Connection* c) {
    const std::lock_guard lock(m_mutex);
    if (auto it = m_open.find(c); it != m_open.end()) {
        it->second.requestSince = Steady::now();
        it->second.idleSince = Steady::time_point::max();
    }
}

void MhdServer::completed(MHD_Connection* c) {
    const std::lock_guard lock(m_mutex);
    if (auto it = m_open.find(c); it != m_open.end()) {
        it->second.idleSince = Steady::now();
    }
}

void MhdServer::closed(MHD_Connection* c) {
    const std::lock_guard lock(m_mutex);
    m_open.erase(c);
}

// A connection is cut by shutting its socket down, which libmicrohttpd then sees as a
// closed connection and cleans up on its own thread. A connection is in the map from its
// start until libmicrohttpd has said it is closed, so the socket shut down is always the
// connection's own.
void MhdServer::cut(MHD_Connection* c, Open& open) {
    if (const MHD_ConnectionInfo* info =
            MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        ::shutdown(info->connect_fd, SHUT_RDWR);
    }
    open.cut = true;
}

void MhdServer::watch() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, std::chrono::milliseconds(250));
        const Steady::time_point now = Steady::now();
        cutSlowRequests(now);
        closeIdleNearLimits(now);
    }
}

// libmicrohttpd only limits the silence between bytes; a client trickling a byte now and
// then would hold its connection for ever.
void MhdServer::cutSlowRequests(Steady::time_point now) {
    const auto limit = std::chrono::seconds(m_settings.requestSeconds);
    for (auto& [c, open] : m_open) {
        if (!open.cut && now - open.requestSince >= limit) {
            cut(c, open);
        }
    }
}

// At its limit libmicrohttpd stops accepting, and clients that keep their connections open
// (a request every few seconds is enough to stay within the idle timeout) would hold every
// slot. Past 7/8 of the server's limit, or of an address's, the connections idle longest
// are closed, oldest first, down to 7/8: newcomers always find a slot. Only connections idle
// a second or more: a page polling once a second keeps its connection between two polls.
void MhdServer::closeIdleNearLimits(Steady::time_point now) {
    constexpr auto MinIdle = std::chrono::seconds(1);
    const std::size_t high = m_settings.connectionLimit - m_settings.connectionLimit / 8;
    const std::size_t addressHigh =
        m_settings.perAddressLimit == 0
            ? std::numeric_limits<std::size_t>::max()
            : m_settings.perAddressLimit - m_settings.perAddressLimit / 8;
    if (m_open.size() <= std::min(high, addressHigh)) {
        return; // the usual case: nothing to count
    }
    std::size_t total = 0;
    std::unordered_map<std::string_view, std::size_t> perAddress;
    std::vector<std::pair<MHD_Connection* const, Open>*> idle;
    for (auto& entry : m_open) {
        const Open& open = entry.second;
        if (open.cut) {
            continue;
        }
        ++total;
        ++perAddress[open.address];
        if (open.idleSince != Steady::time_point::max() && now - open.idleSince >= MinIdle) {
            idle.push_back(&entry);
        }
    }
    std::sort(idle.begin(), idle.end(), [](const auto* a, const auto* b) {
        return a->second.idleSince < b->second.idleSince;
    });
    for (auto* entry : idle) {
        std::size_t& fromAddress = perAddress[entry->second.address];
        if (total > high || fromAddress > addressHigh) {
            cut(entry->first, entry->second);
            --total;
            --fromAddress;
        }
    }
}

} // namespace rizuzez

extern "C" __attribute__((visibility("default"))) rizuzez::HttpService*
rizuzezHttpServer(int interfaceVersion, const rizuzez::WebResponder& responder,
                  const rizuzez::HttpSettings& settings) {
    if (interfaceVersion != rizuzez::HttpInterfaceVersion) {
        return nullptr;
    }
    return new rizuzez::MhdServer(responder, settings);
}
