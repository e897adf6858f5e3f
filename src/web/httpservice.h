// The seam between the station's web page and the HTTP server, which lives in a module loaded
// only when the page is served (its TLS and certificate libraries would cost every command).
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rizuzez {

struct HttpSettings {
    std::string address = "127.0.0.1"; // a numeric IPv4 or IPv6 address
    std::uint16_t port = 0;            // 0: any free port (see HttpServer::port)
    // Open connections at most; beyond it newcomers wait in the kernel's queue. Idle
    // keep-alive connections count, so this also bounds the file descriptors and memory in
    // use. Past 7/8 of it the connections that have waited longest for their next request (a
    // second at least) are closed, oldest first, so that a newcomer always finds a slot
    // however many clients keep connections open; HTTP clients reopen a closed keep-alive
    // connection on their own.
    unsigned connectionLimit = 512;
    // Open connections from one client address at most (0: no limit); more are closed at
    // once, and past 7/8 of it the address's idle connections are closed as above. Well
    // below connectionLimit, so one client cannot fill the server; far above what a browser
    // opens (six) or a reverse proxy on the station (lighttpd: one per request in flight,
    // all from 127.0.0.1).
    unsigned perAddressLimit = 64;
    // A connection that sends nothing for this long is closed (a stalled or slow client).
    unsigned idleTimeoutSeconds = 10;
    // Request line and headers of one request together, in bytes: an overlong request line
    // is answered 414, overlong headers 431.
    std::size_t requestMemory = 16 * 1024;
    // A request must arrive whole within this long of its connection opening or of the
    // previous reply, however slowly it trickles in; otherwise the connection is cut.
    unsigned requestSeconds = 30;
    // Threads answering requests; a reply is built from a snapshot in well under a
    // millisecond, so two keep a slow reply from holding up the others.
    unsigned threads = 2;
};

struct WebRequest {
    std::string_view path; // decoded, without the query
    // A query parameter's decoded value; nullopt when absent.
    std::function<std::optional<std::string>(std::string_view name)> query;
    std::string_view ifNoneMatch; // the If-None-Match header, empty when absent
};

struct WebReply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::string_view staticBody; // used instead of body when not empty (built-in files)
    std::string etag;            // empty: none
    bool longCache = false;      // built-in files: cached an hour, then revalidated
    std::string_view bytes() const { return staticBody.empty() ? body : staticBody; }
};

// What the server serves. Contract: both are called from the server's threads at the same
// time; get() may throw (the client then gets 500).
class WebResponder {
public:
    virtual ~WebResponder() = default;
    virtual WebReply get(const WebRequest& request) const = 0;
    // The Content-Security-Policy header of every reply.
    virtual const std::string& contentSecurityPolicy() const = 0;
};

// The server of the module. Contract: answers GET and HEAD on its own threads from start()
// to stop() (any other method gets 405); every reply of the responder and of the server's
// own checks carries the responder's Content-Security-Policy, X-Content-Type-Options:
// nosniff and no-referrer. (libmicrohttpd 0.9.75 answers a request it cannot parse, 400,
// 414, 431 or 505, before any callback, with no way to add headers: a fixed text that echoes
// nothing of the request, and the connection closes.) start()
// throws std::runtime_error with a one-line reason ("127.0.0.1:8754: Address already in
// use"); stop() closes every connection and is a no-op when not started; port() is the port
// listened on (the chosen one for port 0), 0 when not listening.
class HttpService {
public:
    virtual ~HttpService() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual std::uint16_t port() const = 0;
};

// Raised with every change of the types above: a module of another build is refused.
inline constexpr int HttpInterfaceVersion = 2;
// The module's entry (extern "C", name HttpModuleEntry): a new server for responder, which
// must outlive it, or null when interfaceVersion is not its own. The caller deletes it.
using HttpModuleEntryFunction = HttpService* (*)(int interfaceVersion,
                                                 const WebResponder& responder,
                                                 const HttpSettings& settings);
inline constexpr const char* HttpModuleEntry = "rizuzezHttpServer";
inline constexpr const char* HttpModule = "http.so"; // in the modules folder

} // namespace rizuzez
