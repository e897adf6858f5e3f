// Side-by-side decoding of a file's pieces and their union in input order.
// SPDX-License-Identifier: MIT
#include "app/replayparts.h"

#include "coverage/merge.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace rizuzez {
namespace {

// Bytes handed to the decoder at a time: the unit of progress.
constexpr std::size_t ChunkBytes = 1024 * 1024;

// Everything a thread writes while it decodes, on cache lines of its own (alignas makes the
// size a whole number of lines): the threads never contend for a line.
struct alignas(64) Piece {
    Piece(const Coverage& start, const Decoder& like) : coverage(start), decoder(coverage, like) {}
    std::string_view text;
    Coverage coverage;
    Decoder decoder;
    std::FILE* log = nullptr;         // the piece's ignored lines, joined afterwards
    std::atomic<std::size_t> done{0}; // bytes decoded, read by the thread that reports
};

void decodePiece(Piece& piece, const std::function<void()>& tick,
                 const std::function<void(std::string_view)>& decoded) {
    for (std::size_t at = 0; at < piece.text.size(); at += ChunkBytes) {
        const std::string_view chunk = piece.text.substr(at, ChunkBytes);
        piece.decoder.processChunk(chunk); // keeps a copy of a line the chunk leaves open
        if (decoded) {
            decoded(chunk);
        }
        piece.done.store(std::min(at + ChunkBytes, piece.text.size()), std::memory_order_relaxed);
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

// Appends the temporary log to the decoder's log file, in whole lines, so that it is cut
// into files where one pass would have cut it.
void appendLog(std::FILE* from, const std::string& path, const LogBound& bound) {
    std::rewind(from);
    std::string lines;
    std::vector<char> buf(ChunkBytes);
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), from)) > 0;) {
        lines.append(buf.data(), n);
        const std::size_t end = lines.rfind('\n');
        if (end == std::string::npos) {
            continue;
        }
        if (!appendLogLines(path, std::string_view(lines).substr(0, end + 1), bound)) {
            return; // as a line that cannot be logged: lost, decoding went on
        }
        lines.erase(0, end + 1);
    }
    if (!lines.empty()) {
        appendLogLines(path, lines, bound);
    }
}

} // namespace

std::vector<std::size_t> pieceStarts(std::string_view text, int parts) {
    std::vector<std::size_t> starts{0};
    for (int k = 1; k < parts; ++k) {
        const std::size_t from =
            std::max(text.size() / static_cast<std::size_t>(parts) * static_cast<std::size_t>(k),
                     starts.back());
        const std::size_t brk = text.find_first_of("\r\n", from);
        if (brk == std::string_view::npos || brk + 1 >= text.size()) {
            break;
        }
        if (brk + 1 > starts.back()) {
            starts.push_back(brk + 1);
        }
    }
    return starts;
}

bool decodeInParts(std::string_view text, Decoder& decoder, int parts,
                   const std::function<void(std::size_t)>& progress, std::string& error,
                   const std::function<void(std::string_view)>& decoded) {
    const std::vector<std::size_t> starts = pieceStarts(text, parts);
    Coverage& into = decoder.coverage();
    const bool logging = decoder.logIgnored && !decoder.ignoredLog.empty();
    std::vector<std::unique_ptr<Piece>> owned;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        owned.push_back(std::make_unique<Piece>(into, decoder));
        Piece& p = *owned.back();
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        p.text = text.substr(starts[i], end - starts[i]);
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
        threads.emplace_back(decodePiece, std::ref(*owned[i]), std::function<void()>(),
                             std::cref(decoded));
    }
    // The first piece on this thread, which reports the progress of all.
    const std::function<void()> report = [&] {
        if (progress) {
            std::size_t done = 0;
            for (const auto& p : owned) {
                done += p->done.load(std::memory_order_relaxed);
            }
            progress(done);
        }
    };
    decodePiece(*owned[0], report, decoded);
    for (std::thread& t : threads) {
        t.join();
    }

    for (const auto& p : owned) {
        mergeCoverage(into, p->coverage);
        addCount(decoder.totalMsgs, p->decoder.totalMsgs);
        addCount(decoder.msgsThisSecond, p->decoder.msgsThisSecond);
        addCount(decoder.ignoredMsgs, p->decoder.ignoredMsgs);
        if (p->log) {
            appendLog(p->log, decoder.ignoredLog, decoder.logBound);
            std::fclose(p->log);
        }
    }
    if (progress) {
        progress(text.size());
    }
    return true;
}

} // namespace rizuzez
