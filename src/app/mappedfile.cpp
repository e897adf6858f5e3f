// File mapping for decoding in place, and the SIGBUS guard of a file cut short meanwhile.
// SPDX-License-Identifier: MIT
#include "app/mappedfile.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace rizuzez {
namespace {

// What the handler may use: no allocation, no locks. The message is copied in before the
// range is published.
char g_message[1024];
std::size_t g_messageLength = 0;
std::atomic<const char*> g_begin{nullptr};
std::atomic<const char*> g_end{nullptr};

void onBusError(int, siginfo_t* info, void*) {
    const char* at = static_cast<const char*>(info->si_addr);
    const char* begin = g_begin.load();
    if (begin && at >= begin && at < g_end.load()) {
        ssize_t ignored = ::write(STDERR_FILENO, g_message, g_messageLength);
        (void)ignored;
        ::_exit(1);
    }
    // Not ours: the default action, on return the instruction faults again.
    ::signal(SIGBUS, SIG_DFL);
}

void installGuard() {
    static const bool installed = [] {
        struct sigaction sa {};
        sa.sa_sigaction = onBusError;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        return ::sigaction(SIGBUS, &sa, nullptr) == 0;
    }();
    (void)installed;
}

} // namespace

MappedFile::MappedFile(int fd, std::size_t size, const std::string& shrankMessage) {
    if (size == 0) {
        return;
    }
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
        return;
    }
    ::madvise(p, size, MADV_SEQUENTIAL); // read-ahead for a file not yet in the page cache
    m_data = static_cast<const char*>(p);
    m_size = size;
    const std::string line = shrankMessage + "\n";
    g_messageLength = std::min(line.size(), sizeof g_message);
    std::memcpy(g_message, line.data(), g_messageLength);
    g_end.store(m_data + m_size);
    g_begin.store(m_data);
    installGuard();
}

void MappedFile::release(std::string_view done) const {
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(done.data()) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(done.data()) + done.size()) & ~(page - 1);
    if (m_data && done.data() >= m_data && done.data() + done.size() <= m_data + m_size &&
        from < to) {
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
}

MappedFile::~MappedFile() {
    if (m_data) {
        g_begin.store(nullptr);
        ::munmap(const_cast<char*>(m_data), m_size);
    }
}

} // namespace rizuzez
