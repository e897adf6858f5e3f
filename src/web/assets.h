// The page's own files and Leaflet, built into the program so the service needs nothing beside it.
// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>
#include <vector>

namespace rizuzez {

struct WebAsset {
    std::string_view path; // the URL path under the page's root: "/index.html", "/js/main.js"
    std::string_view body;
};

// Every built-in file; Leaflet's under "/leaflet/" when it was found at build time.
const std::vector<WebAsset>& webAssets();

} // namespace rizuzez
