// A fresh temporary folder per use, with a name no other test process can share.
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace rizuzez::testing {

namespace fs = std::filesystem;

// Made with mkdtemp under the system's temporary folder, so that tests running side by side
// (ctest -j) never meet; removed with everything in it afterwards, permissions a test took
// away given back first.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "rizuzez") {
        std::string pattern = (fs::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder from " + pattern);
        }
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(m_path, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    fs::path operator/(const fs::path& name) const { return m_path / name; }

private:
    fs::path m_path;
};

} // namespace rizuzez::testing
