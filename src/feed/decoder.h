// Decodes base-station text ("MSG" lines) into coverage: counters, blacklist, filter, log.
// SPDX-License-Identifier: MIT
#pragma once

#include "base/clock.h"
#include "coverage/plotdata.h"
#include "feed/bearing.h"
#include "feed/blacklistindex.h"
#include "feed/exactmemo.h"
#include "feed/linesplitter.h"
#include "feed/rotatinglog.h"
#include "geodesy/estimate.h"
#include "geodesy/trigo.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

namespace rizuzez {

// What the decoder tells its owner. Both hooks run synchronously in the middle of a chunk;
// positionRecorded may run the window's event loop, and anything (clearing, loading, STOP,
// another chunk) may happen in it: the decoder stays consistent.
class FeedSink {
public:
    virtual ~FeedSink() = default;
    // A position reached the coverage table (whether or not it raised anything).
    virtual void positionRecorded() {}
    // A new furthest contact is in the record and its texts.
    virtual void furthestContactChanged() {}
};

// Where the commas of the first 64 bytes of the last position line lay, in its text from the
// fifth character: the next position line of the same receiver mostly has them at the same
// places (the type, IDs, Mode-S ID, dates and times are of fixed width), which one comparison
// of a 64-byte comma mask confirms.
struct CommaLayout {
    static constexpr int Needed = 15; // the commas that end the fields a position needs
    std::uint64_t mask = 0;           // those commas
    std::uint64_t span = 0;           // the bits up to the last of them
    int count = 0;                    // how many (at most Needed); 0 before the first line
    std::uint8_t at[Needed] = {};
};

class Decoder {
public:
    // Of a line, only its first MaxPendingLine bytes are kept (decoding reads at most 259 of
    // them; the ignored-message log gets these): a feed without line breaks cannot grow the
    // pending text without bound, and a line decodes alike whatever the chunk boundaries.
    static constexpr std::size_t MaxPendingLine = LineSplitter::MaxLine;

    explicit Decoder(Coverage& coverage) : m_coverage(&coverage) {}
    // A decoder into `coverage` with the settings of `like` (station, filter, blacklist, log,
    // separator, clock, estimates) and nothing else: no counts, no pending text, no sink, the
    // file as the log's destination.
    Decoder(Coverage& coverage, const Decoder& like);

    // Station position (decimal degrees) and filter range (NM; 999 for "NEVER").
    void setHome(double lat, double lon);
    double homeLat() const { return m_homeLat; }
    double homeLon() const { return m_homeLon; }
    double filterRange = 999.0;

    // The blacklist text (upper-cased file without its header); Mode-S IDs found anywhere in
    // it, as substrings, are skipped.
    BlacklistIndex blacklist;

    // Ignored-message log: written while logIgnored is true and a log path is bound, kept
    // within logBound (feed/rotatinglog.h).
    bool logIgnored = false;
    std::string ignoredLog;
    LogBound logBound;

    // The locale's decimal separator, used to read numbers and to write the log.
    char decimalSeparator = '.';

    // Positions are first settled from a plain-double estimate where it proves the outcome
    // (its distance bounds and cell, then feed/settle.h); false computes every position exactly.
    // Results are identical either way; the switch is for differential checks and benchmarks.
    bool estimateFirst = true;

    // Ignored-message log lines go to this open stream (owned by the caller) instead of
    // being appended to ignoredLog; nullptr restores the file. Used by parts of a replay
    // decoded side by side, whose logs are joined in input order afterwards.
    void setLogStream(std::FILE* stream) { m_logStream = stream; }

    void setClock(const Clock* clock) { m_clock = clock; }
    void setSink(FeedSink* sink) { m_sink = sink; }
    void setCoverage(Coverage& coverage) { m_coverage = &coverage; }
    Coverage& coverage() const { return *m_coverage; }

    // One received chunk of text. Lines end with LF, CR LF or a lone CR; the text after the
    // last line break is kept and completes the first line of the next chunk. Safe to call
    // again from inside a hook: the new chunk is decoded after the current one.
    void processChunk(std::string_view chunk);
    // A chunk that arrives while files are saved or loaded: dropped unread, with the
    // pending partial line; the next chunk's first piece is skipped unless this one ended
    // on a line break.
    void dropChunk(std::string_view chunk);
    // End of input (a file read to its end): the pending text is a complete last line.
    void flushPendingLine();
    // A new connection: forget whatever was left of the old one. Called from inside a hook,
    // it takes effect after the chunks already handed over, which belong to the old one.
    void resetPendingLine();

    // One complete line, without its line break.
    void decodeLine(std::string_view line);

    std::int32_t totalMsgs = 0;
    std::int32_t msgsThisSecond = 0;
    std::int32_t ignoredMsgs = 0;

private:
    struct Queued {
        std::string text;
        bool drop;
        bool reset = false; // a resetPendingLine made while busy
    };
    void processOne(std::string_view chunk);
    void dropOne(std::string_view chunk);
    void drainQueue();
    void handleLine(std::string_view line);
    void logIgnoredLine(std::string_view line, double course, double distance);
    void showContact(std::string_view modeS);

    Coverage* m_coverage;
    const Clock* m_clock = nullptr;
    FeedSink* m_sink = nullptr;
    double m_homeLat = 0.0, m_homeLon = 0.0;
    HomeTrig m_home;
    HomeEstimate m_estimate;
    ExactMemo m_exact; // with estimates: the exact values of positions they left open
    CommaLayout m_layout;
    std::FILE* m_logStream = nullptr;
    LineSplitter m_lines;
    bool m_busy = false;
    std::deque<Queued> m_queue;
};

// Increments a 32-bit counter with wrap-around, never undefined behaviour.
inline void bump(std::int32_t& counter) {
    counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
}

} // namespace rizuzez
