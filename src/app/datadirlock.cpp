// The data folder's lock.
// SPDX-License-Identifier: MIT
#include "app/datadirlock.h"

#include "coverage/plotfiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace rizuzez {
namespace {

// The lock file's first line, shown in a refusal: printable ASCII only, at most 120 bytes.
std::string readHolder(int fd) {
    char text[120];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    std::string holder;
    for (ssize_t i = 0; i < n && text[i] != '\n'; ++i) {
        if (text[i] >= ' ' && text[i] < 127) {
            holder.push_back(text[i]);
        }
    }
    return holder.empty() ? "another program" : holder;
}

// A lock file of another user (a service run as root, the window as the operator) is locked
// through a read-only descriptor: flock needs no write access.
int openLockFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || (errno != EACCES && errno != EROFS && errno != EPERM)) {
        return fd;
    }
    const int reason = errno;
    const int readOnly = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (readOnly < 0) {
        errno = reason;
    }
    return readOnly;
}

} // namespace

DataDirLock::DataDirLock(const std::string& dataDir, const std::string& program)
    : m_dataDir(dataDir) {
    const std::string path = dataPath(dataDir, DataDirLockName);
    m_fd = openLockFile(path);
    if (m_fd < 0) {
        m_error = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        if (reason == EWOULDBLOCK) {
            m_state = State::Busy;
            m_holder = readHolder(m_fd);
        } else {
            m_error = "cannot lock " + path + ": " + std::strerror(reason);
        }
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_state = State::Held;
    // Named for the next one refused; a file this user may not write keeps its old text.
    const std::string line = program + " (pid " + std::to_string(::getpid()) + ")\n";
    if (::ftruncate(m_fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(m_fd, line.data(), line.size(), 0);
    }
}

DataDirLock::~DataDirLock() {
    release();
}

DataDirLock::DataDirLock(DataDirLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_state(std::exchange(other.m_state, State::Unavailable)),
      m_dataDir(std::move(other.m_dataDir)), m_holder(std::move(other.m_holder)),
      m_error(std::move(other.m_error)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_state = std::exchange(other.m_state, State::Unavailable);
        m_dataDir = std::move(other.m_dataDir);
        m_holder = std::move(other.m_holder);
        m_error = std::move(other.m_error);
    }
    return *this;
}

void DataDirLock::release() {
    if (m_fd >= 0) {
        ::close(m_fd); // the lock goes with the last descriptor of the open file
        m_fd = -1;
    }
}

std::string DataDirLock::refusal() const {
    switch (m_state) {
    case State::Held:
        return {};
    case State::Busy:
        return "the data folder " + m_dataDir + " is in use by " + m_holder;
    case State::Unavailable:
        break;
    }
    return m_error;
}

} // namespace rizuzez
