// Side-by-side decoding of a file's pieces and their union in input order.
// SPDX-License-Identifier: MIT
#include "app/replayparts.h"

#include "coverage/merge.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>

namespace rizuzez {
namespace {

constexpr std::size_t ChunkBytes = 256 * 1024;
static_assert(sizeof(off_t) >= sizeof(std::int64_t),
              "recordings beyond 2 GiB need 64-bit file offsets: build with "
              "-D_FILE_OFFSET_BITS=64 (CMakeLists.txt does so on 32-bit systems)");

// pread of up to n bytes at offset, retried on EINTR; -1 on error.
ssize_t readAt(int fd, char* buf, std::size_t n, std::int64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, buf, n, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Everything a thread writes while it decodes, on cache lines of its own (alignas makes the
// size a whole number of lines): the threads never contend for a line.
struct alignas(64) Piece {
    Piece(const Coverage& start, const Decoder& like) : coverage(start), decoder(coverage, like) {}
    std::int64_t begin = 0, end = 0;
    Coverage coverage;
    Decoder decoder;
    std::FILE* log = nullptr;          // the piece's ignored lines, joined afterwards
    std::atomic<std::int64_t> done{0}; // bytes decoded, read by the thread that reports
    bool failed = false;
};

// Decodes one piece in chunks, read from its own range of the file.
void decodePiece(int fd, Piece& piece, const std::function<void()>& tick) {
    std::vector<char> buf(ChunkBytes);
    for (std::int64_t at = piece.begin; at < piece.end;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::int64_t>(ChunkBytes, piece.end - at));
        const ssize_t n = readAt(fd, buf.data(), want, at);
        if (n <= 0) { // an error, or the file shrank under us
            piece.failed = true;
            return;
        }
        piece.decoder.processChunk(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        at += n;
        piece.done.store(at - piece.begin, std::memory_order_relaxed);
        if (tick) {
            tick();
        }
    }
    piece.decoder.flushPendingLine();
}

void addCount(std::int32_t& into, std::int32_t more) {
    into = static_cast<std::int32_t>(static_cast<std::uint32_t>(into) +
                                     static_cast<std::uint32_t>(more));
}

// Appends the temporary log to the decoder's log file, in one go.
void appendLog(std::FILE* from, const std::string& path) {
    std::rewind(from);
    std::FILE* to = std::fopen(path.c_str(), "ab");
    if (!to) {
        return; // as a line that cannot be logged: lost, decoding went on
    }
    std::vector<char> buf(ChunkBytes);
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), from)) > 0;) {
        std::fwrite(buf.data(), 1, n, to);
    }
    std::fclose(to);
}

} // namespace

std::vector<std::int64_t> pieceStarts(int fd, std::int64_t size, int parts) {
    std::vector<std::int64_t> starts{0};
    char buf[4096];
    for (int k = 1; k < parts; ++k) {
        std::int64_t at = std::max(size / parts * k, starts.back());
        bool found = false;
        while (!found && at < size) {
            const ssize_t n = readAt(fd, buf, sizeof buf, at);
            if (n <= 0) {
                return {};
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] == '\n' || buf[i] == '\r') {
                    at += i + 1;
                    found = true;
                    break;
                }
            }
            if (!found) {
                at += n;
            }
        }
        if (!found || at >= size) {
            break;
        }
        if (at > starts.back()) {
            starts.push_back(at);
        }
    }
    return starts;
}

bool decodeFileInParts(int fd, std::int64_t size, Decoder& decoder, int parts,
                       const std::function<void(std::int64_t)>& progress, std::string& error) {
    const std::vector<std::int64_t> starts = pieceStarts(fd, size, parts);
    if (starts.empty()) {
        error = std::strerror(errno);
        return false;
    }
    Coverage& into = decoder.coverage();
    const bool logging = decoder.logIgnored && !decoder.ignoredLog.empty();
    std::vector<std::unique_ptr<Piece>> owned;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        owned.push_back(std::make_unique<Piece>(into, decoder));
        Piece& p = *owned.back();
        p.begin = starts[i];
        p.end = i + 1 < starts.size() ? starts[i + 1] : size;
        if (logging) {
            p.log = std::tmpfile();
            if (!p.log) {
                error = "no temporary file for the ignored-message log";
                for (const auto& q : owned) {
                    if (q->log) {
                        std::fclose(q->log);
                    }
                }
                return false;
            }
            p.decoder.setLogStream(p.log);
        }
    }

    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < owned.size(); ++i) {
        threads.emplace_back(decodePiece, fd, std::ref(*owned[i]), std::function<void()>());
    }
    // The first piece on this thread, which reports the progress of all.
    decodePiece(fd, *owned[0], [&] {
        if (progress) {
            std::int64_t done = 0;
            for (const auto& p : owned) {
                done += p->done.load(std::memory_order_relaxed);
            }
            progress(done);
        }
    });
    for (std::thread& t : threads) {
        t.join();
    }

    bool failed = false;
    for (const auto& p : owned) {
        failed |= p->failed;
    }
    if (!failed) {
        for (const auto& p : owned) {
            mergeCoverage(into, p->coverage);
            addCount(decoder.totalMsgs, p->decoder.totalMsgs);
            addCount(decoder.msgsThisSecond, p->decoder.msgsThisSecond);
            addCount(decoder.ignoredMsgs, p->decoder.ignoredMsgs);
            if (p->log) {
                appendLog(p->log, decoder.ignoredLog);
            }
        }
    }
    for (const auto& p : owned) {
        if (p->log) {
            std::fclose(p->log);
        }
    }
    if (failed) {
        error = "read error";
        return false;
    }
    if (progress) {
        progress(size);
    }
    return true;
}

} // namespace rizuzez
