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

constexpr std::size_t ChunkBytes = 64 * 1024;

// pread of up to n bytes at offset, retried on EINTR; -1 on error.
ssize_t readAt(int fd, char* buf, std::size_t n, std::int64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, buf, n, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

struct Piece {
    std::int64_t begin = 0, end = 0;
    Coverage coverage;
    std::unique_ptr<Decoder> decoder;
    std::FILE* log = nullptr; // the piece's ignored lines, joined afterwards
    bool failed = false;
};

// Decodes one piece in chunks; the bytes done are added to `done` as they go.
void decodePiece(int fd, Piece& piece, std::atomic<std::int64_t>& done,
                 const std::function<void()>& tick) {
    std::vector<char> buf(ChunkBytes);
    for (std::int64_t at = piece.begin; at < piece.end;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::int64_t>(ChunkBytes, piece.end - at));
        const ssize_t n = readAt(fd, buf.data(), want, at);
        if (n <= 0) { // an error, or the file shrank under us
            piece.failed = true;
            return;
        }
        piece.decoder->processChunk(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        at += n;
        done += n;
        if (tick) {
            tick();
        }
    }
    piece.decoder->flushPendingLine();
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
    char buf[ChunkBytes];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, from)) > 0;) {
        std::fwrite(buf, 1, n, to);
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
    std::vector<Piece> pieces(starts.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Piece& p = pieces[i];
        p.begin = starts[i];
        p.end = i + 1 < starts.size() ? starts[i + 1] : size;
        p.coverage = into;
        p.decoder = std::make_unique<Decoder>(p.coverage, decoder);
        if (logging) {
            p.log = std::tmpfile();
            if (!p.log) {
                error = "no temporary file for the ignored-message log";
                for (Piece& q : pieces) {
                    if (q.log) {
                        std::fclose(q.log);
                    }
                }
                return false;
            }
            p.decoder->setLogStream(p.log);
        }
    }

    std::atomic<std::int64_t> done{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        threads.emplace_back(decodePiece, fd, std::ref(pieces[i]), std::ref(done),
                             std::function<void()>());
    }
    // The first piece on this thread, which reports the progress of all.
    decodePiece(fd, pieces[0], done, [&] {
        if (progress) {
            progress(done.load());
        }
    });
    for (std::thread& t : threads) {
        t.join();
    }

    bool failed = false;
    for (const Piece& p : pieces) {
        failed |= p.failed;
    }
    if (!failed) {
        for (const Piece& p : pieces) {
            mergeCoverage(into, p.coverage);
            addCount(decoder.totalMsgs, p.decoder->totalMsgs);
            addCount(decoder.msgsThisSecond, p.decoder->msgsThisSecond);
            addCount(decoder.ignoredMsgs, p.decoder->ignoredMsgs);
            if (p.log) {
                appendLog(p.log, decoder.ignoredLog);
            }
        }
    }
    for (const Piece& p : pieces) {
        if (p.log) {
            std::fclose(p.log);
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
