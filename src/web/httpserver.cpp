// The web server behind the station's page, loaded on demand, and the --http option.
// SPDX-License-Identifier: MIT
#include "web/httpserver.h"

#include "base/module.h"

#include <arpa/inet.h>
#include <stdexcept>
#include <utility>

namespace rizuzez {
namespace {

// Digits only and at most five of them, so std::stoi cannot overflow; "0", "65536" and "99999"
// pass this check and are refused by the range check below.
std::uint16_t parsePort(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        throw std::invalid_argument("expected a TCP port from 1 to 65535, got '" + text + "'");
    }
    const int v = std::stoi(text);
    if (v < 1 || v > 65535) {
        throw std::invalid_argument("expected a TCP port from 1 to 65535, got '" + text + "'");
    }
    return static_cast<std::uint16_t>(v);
}

} // namespace

HttpSettings parseHttpListen(const std::string& text) {
    HttpSettings s;
    // rfind takes the last colon, so the port is what follows it even in "[::1]:8754"; with no
    // colon the whole text is the port and s.address keeps the value HttpSettings gives it.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        s.port = parsePort(text);
        return s;
    }
    std::string address = text.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    } else if (address.find(':') != std::string::npos) {
        throw std::invalid_argument("an IPv6 address goes in brackets: [ADDR]:PORT");
    }
    in6_addr v6{};
    in_addr v4{};
    // Only numeric forms are accepted, tried as IPv4 first and then IPv6; a host name fails both.
    if (inet_pton(AF_INET, address.c_str(), &v4) != 1 &&
        inet_pton(AF_INET6, address.c_str(), &v6) != 1) {
        throw std::invalid_argument("'" + address + "' is not a numeric IPv4 or IPv6 address");
    }
    s.address = address;
    s.port = parsePort(text.substr(colon + 1));
    return s;
}

HttpServer::HttpServer(const WebResponder& site, HttpSettings settings)
    : m_site(site), m_settings(std::move(settings)) {}

HttpServer::~HttpServer() {
    stop();
}

void HttpServer::start() {
    // The module is loaded and its service created only once; a start() after stop() reuses the
    // same service.
    if (!m_service) {
        HttpService* service = nullptr;
        try {
            const auto entry =
                reinterpret_cast<HttpModuleEntryFunction>(moduleEntry(HttpModule, HttpModuleEntry));
            // A null service means the module rejected this interface version, which is reported
            // below with the module's path.
            service = entry(HttpInterfaceVersion, m_site, m_settings);
        } catch (const ModuleLoadError& e) {
            throw std::runtime_error(std::string("cannot load the web server module ") + e.what());
        }
        if (service == nullptr) {
            throw std::runtime_error("cannot load the web server module " + modulePath(HttpModule) +
                                     ": built for another version of rizuzez");
        }
        // From here m_service owns the service, so it is released after the destructor's stop().
        m_service.reset(service);
    }
    m_service->start();
}

void HttpServer::stop() {
    if (m_service) {
        m_service->stop();
    }
}

// 0 until the first start() has created the service.
std::uint16_t HttpServer::port() const {
    return m_service ? m_service->port() : 0;
}

} // namespace rizuzez
