// Appending to the ignored-message log within its bound.
// SPDX-License-Identifier: MIT
#include "feed/rotatinglog.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rizuzez {
namespace {

int openLog(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
}

bool writeAll(int fd, std::string_view s) {
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string numbered(const std::string& path, int k) {
    return path + "." + std::to_string(k);
}

// path.1 .. path.(oldFiles-1) move up by one (over the oldest), then path becomes path.1.
// Files not there yet fail to move, harmlessly.
void moveAside(const std::string& path, int oldFiles) {
    if (oldFiles <= 0) {
        ::unlink(path.c_str());
        return;
    }
    for (int k = oldFiles - 1; k >= 1; --k) {
        ::rename(numbered(path, k).c_str(), numbered(path, k + 1).c_str());
    }
    ::rename(path.c_str(), numbered(path, 1).c_str());
}

// How many bytes of `lines`, in whole lines, go into a file already holding `held` bytes:
// those that keep it within `limit`, and at least one line when the file is empty.
std::size_t fittingLines(std::string_view lines, std::uint64_t held, std::uint64_t limit) {
    std::size_t take = 0;
    while (take < lines.size()) {
        const std::size_t lf = lines.find('\n', take);
        const std::size_t end = lf == std::string_view::npos ? lines.size() : lf + 1;
        if (held + end > limit && held + take > 0) {
            break;
        }
        take = end;
    }
    return take;
}

} // namespace

bool appendLogLines(const std::string& path, std::string_view lines, const LogBound& bound) {
    int fd = openLog(path);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::uint64_t held = regular ? static_cast<std::uint64_t>(st.st_size) : 0;
    bool ok = true;
    while (!lines.empty()) {
        const std::size_t take =
            regular ? fittingLines(lines, held, bound.fileBytes) : lines.size();
        ok = writeAll(fd, lines.substr(0, take)) && ok;
        held += take;
        lines.remove_prefix(take);
        if (!lines.empty()) { // full: begin the next file
            ::close(fd);
            moveAside(path, bound.oldFiles);
            fd = openLog(path);
            if (fd < 0) {
                return false;
            }
            held = 0;
        }
    }
    ::close(fd);
    return ok;
}

} // namespace rizuzez
