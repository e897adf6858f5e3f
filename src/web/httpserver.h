// The HTTP side of the station's web page: the server module (libmicrohttpd) serving a site.
// SPDX-License-Identifier: MIT
#pragma once

#include "web/httpservice.h"
#include "web/site.h" // what it serves: StationSite

#include <cstdint>
#include <memory>
#include <string>

namespace rizuzez {

// Answers GET and HEAD on its own threads; any other method gets 405. Every reply carries
// the site's Content-Security-Policy, X-Content-Type-Options: nosniff and no-referrer. The
// server module is loaded on the first start().
class HttpServer {
public:
    HttpServer(const WebResponder& site, HttpSettings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens; std::runtime_error with a one-line reason ("127.0.0.1:8754: Address already in
    // use", "cannot load the web server module PATH: REASON") when it cannot.
    void start();
    // Closes every connection and stops the threads; a no-op when not started.
    void stop();
    // The port listened on (the chosen one for port 0); 0 before start.
    std::uint16_t port() const;

private:
    const WebResponder& m_site;
    HttpSettings m_settings;
    std::unique_ptr<HttpService> m_service;
};

// "[ADDR:]PORT" of --http: PORT alone listens on 127.0.0.1; an IPv6 address goes in
// brackets ("[::1]:8754"). std::invalid_argument with the reason when it is none of these.
HttpSettings parseHttpListen(const std::string& text);

} // namespace rizuzez
