// MSG decoding of the split lines. Runs for every byte of the feed: keep it lean.
// SPDX-License-Identifier: MIT
#include "feed/decoder.h"

#include "feed/bytemask.h"
#include "feed/coord.h"
#include "feed/settle.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace rizuzez {
namespace {

std::string_view trimControl(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) {
        ++b;
    }
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) {
        --e;
    }
    return s.substr(b, e - b);
}

// The fields of a line that a position needs. The working text is the line from its fifth
// character, at most 255 characters, with one comma appended (the end of the text stands for
// it); fields are the pieces each comma ends, without the blanks and control characters around
// them. A field beyond the appended comma is empty.
struct PositionFields {
    std::string_view type, modeS, altitude, lat, lon; // its fields 0, 3, 10, 13 and 14
};

// The commas of a 64-bit mask, first at offset from, into comma[found..Needed); the new count.
// A fixed number of steps without a branch on the bits, so that the count the line's layout
// sets is all the predictor has to learn.
int listCommas(std::uint64_t m, std::size_t from, std::size_t* comma, int found) {
    for (int k = found; k < CommaLayout::Needed; ++k) {
        comma[found] = from + static_cast<std::size_t>(std::countr_zero(m));
        found += m != 0;
        m &= m - 1;
    }
    return found;
}

PositionFields positionFields(std::string_view line, CommaLayout& layout) {
    constexpr int Needed = CommaLayout::Needed;
    const std::string_view work = line.size() > 4 ? line.substr(4, 255) : std::string_view{};
    const char* const begin = work.data();
    const std::size_t size = work.size();
    std::size_t comma[Needed + 1];
    int found = 0;
    // The commas of the first 64 bytes where the last line had them, when their mask says so,
    // else from the mask and remembered; the rest from a mask of the 64 bytes after the last of
    // them, and beyond that (a line laid out unlike any position) sixteen bytes at a time.
    const std::uint64_t head = size > 0 ? byteMask64(begin, begin + size, ',', ',') : 0;
    if (layout.count != 0 && (head & layout.span) == layout.mask) {
        for (int k = 0; k < layout.count; ++k) {
            comma[k] = layout.at[k];
        }
        found = layout.count;
    } else if (head != 0) {
        found = listCommas(head, 0, comma, 0);
        layout.count = found;
        for (int k = 0; k < found; ++k) {
            layout.at[k] = static_cast<std::uint8_t>(comma[k]);
        }
        // Bits 0 up to the last comma; for a comma at bit 63, 2 << 63 wraps to 0 and the
        // span to every bit.
        layout.span = (std::uint64_t{2} << comma[found - 1]) - 1;
        layout.mask = head & layout.span;
    }
    std::size_t from = found == 0 ? 64 : comma[found - 1] + 1;
    if (found != 0 && found < Needed && from < size) {
        found = listCommas(byteMask64(begin + from, begin + size, ',', ','), from, comma, found);
        from += 64;
    }
    for (std::size_t at = from; at < size && found < Needed; at += 16) {
        for (std::uint64_t m = byteMask16(begin + at, begin + size, ','); m != 0 && found < Needed;
             m &= m - 1) {
            comma[found++] = at + static_cast<std::size_t>(__builtin_ctzll(m));
        }
    }
    comma[found] = size; // the appended comma
    auto field = [&](int k) {
        if (k > found) {
            return std::string_view{};
        }
        const std::size_t start = k == 0 ? 0 : comma[k - 1] + 1;
        return trimControl(std::string_view(begin + start, comma[k] - start));
    };
    return {field(0), field(3), field(10), field(13), field(14)};
}

// A number field: the plain form read in place, anything else by the general parser.
double fieldNumber(std::string_view text, char decimalSeparator) {
    double v;
    return parsePlainDecimal(text, decimalSeparator, v) ? v : parseDecimal(text, decimalSeparator);
}

// Most lines are other kinds of messages, with their type as one digit and a comma: the very
// type field positionFields would find, dropped before any field is looked for.
bool otherMessageType(std::string_view line) {
    return line.size() > 5 && line[5] == ',' && line[4] >= '0' && line[4] <= '9' &&
           line[4] != '2' && line[4] != '3';
}

} // namespace

Decoder::Decoder(Coverage& coverage, const Decoder& like)
    : filterRange(like.filterRange), blacklist(like.blacklist), logIgnored(like.logIgnored),
      ignoredLog(like.ignoredLog), logBound(like.logBound), decimalSeparator(like.decimalSeparator),
      estimateFirst(like.estimateFirst), m_coverage(&coverage), m_clock(like.m_clock) {
    setHome(like.m_homeLat, like.m_homeLon);
}

void Decoder::setHome(double lat, double lon) {
    m_homeLat = lat;
    m_homeLon = lon;
    m_home = HomeTrig(lat, lon);
    m_estimate = HomeEstimate(lat, lon);
    m_exact.clear();
}

void Decoder::processChunk(std::string_view chunk) {
    if (m_busy) {
        m_queue.push_back({std::string(chunk), false});
        return;
    }
    m_busy = true;
    processOne(chunk);
    drainQueue();
    m_busy = false;
}

void Decoder::dropChunk(std::string_view chunk) {
    if (m_busy) {
        m_queue.push_back({std::string(chunk), true});
        return;
    }
    dropOne(chunk);
}

void Decoder::drainQueue() {
    while (!m_queue.empty()) {
        Queued next = std::move(m_queue.front());
        m_queue.pop_front();
        if (next.reset) {
            m_lines.reset();
        } else if (next.drop) {
            dropOne(next.text);
        } else {
            processOne(next.text);
        }
    }
}

void Decoder::dropOne(std::string_view chunk) {
    m_lines.drop(chunk);
}

void Decoder::flushPendingLine() {
    m_lines.finish([this](std::string_view line) { handleLine(line); });
}

void Decoder::resetPendingLine() {
    if (m_busy) {
        m_queue.push_back({std::string(), false, true});
        return;
    }
    m_lines.reset();
}

void Decoder::processOne(std::string_view chunk) {
    m_lines.feed(chunk, [this](std::string_view line) { handleLine(line); });
}

void Decoder::handleLine(std::string_view line) {
    if (line.size() > 11 && line[0] == 'M' && line[1] == 'S' && line[2] == 'G' &&
        !otherMessageType(line)) {
        decodeLine(line);
    }
}

void Decoder::decodeLine(std::string_view line) {
    if (otherMessageType(line)) {
        return;
    }
    const PositionFields fields = positionFields(line, m_layout);
    if (fields.type != "2" && fields.type != "3") {
        return;
    }
    bump(msgsThisSecond);
    bump(totalMsgs);

    const std::string_view modeS = fields.modeS;
    if (!modeS.empty() && blacklist.contains(modeS)) {
        return;
    }
    const std::string_view altText = fields.altitude;
    const std::string_view latText = fields.lat;
    const std::string_view lonText = fields.lon;
    if (altText.empty() || latText.empty() || lonText.empty()) {
        return;
    }

    const double lat = fieldNumber(latText, decimalSeparator);
    if (lat == InvalidValue || lat == 0.0) {
        return;
    }
    const double lon = fieldNumber(lonText, decimalSeparator);
    if (lon == InvalidValue || lon == 0.0) {
        return;
    }
    double alt = fieldNumber(altText, decimalSeparator);
    if (alt == InvalidValue) {
        return;
    }
    if (alt >= 40000.0) {
        alt = 39999.0;
    }
    // alt / 10,000 truncated toward zero, by comparison: for a double alt the rounded
    // quotient reaches a whole number k exactly when alt reaches 10,000 k, so these tests
    // give the truncated quotient wherever it is 0..3 and -1 for everything below (which,
    // far below zero, would not even fit an integer).
    const int band = alt >= 30000.0   ? 3
                     : alt >= 20000.0 ? 2
                     : alt >= 10000.0 ? 1
                     : alt > -10000.0 ? 0
                                      : -1;

    // The course of a position beyond the filter is needed only for the log.
    const bool logging = logIgnored && !ignoredLog.empty();
    if (EstimateParts parts; estimateFirst && m_estimate.prepare(lat, lon, parts)) {
        // Most positions, once the first minutes have filled the table, stay below their cell
        // and the furthest contact, or lie beyond the filter: proven without arc tangents
        // where the course is clear (the log, when written, wants the exact figures).
        double atLeast, atMost;
        m_estimate.distanceBounds(parts, atLeast, atMost);
        if (atLeast > filterRange && !logging) {
            bump(ignoredMsgs);
            return;
        }
        if (int bearing; band >= 0 && atMost <= filterRange && m_estimate.cell(parts, bearing) &&
                         atMost < m_coverage->table[band][bearing].distance &&
                         atMost < m_coverage->furthest.distance) {
            if (m_sink) {
                m_sink->positionRecorded();
            }
            return;
        }
        DistCourseEstimate e;
        m_estimate.finish(parts, e);
        switch (settle(e, filterRange, logging, band, *m_coverage)) {
        case Settled::BeyondFilter:
            bump(ignoredMsgs);
            return;
        case Settled::NotRecorded:
            return;
        case Settled::Unchanged:
            if (m_sink) {
                m_sink->positionRecorded();
            }
            return;
        case Settled::Unsure:
            break;
        }
    }
    const DistCourse dc =
        estimateFirst
            ? m_exact.get(m_home, lat, lon)
            : m_home.distCourseTo(lat, lon,
                                  logging ? std::numeric_limits<double>::infinity() : filterRange);
    if (dc.distance > filterRange) {
        bump(ignoredMsgs);
        if (logIgnored) {
            logIgnoredLine(line, dc.course, dc.distance);
        }
        return;
    }
    if (dc.course == InvalidValue || dc.distance == InvalidValue) {
        return;
    }
    const int bearing = bearingCell(dc.course);
    if (bearing < 0 || band < 0) {
        return;
    }

    Coverage& cov = *m_coverage;
    PlotCell& cell = cov.table[band][bearing];
    if (dc.distance > cell.distance) {
        cell = PlotCell{dc.distance, lat, lon};
    }
    if (dc.distance > cov.furthest.distance) {
        cov.furthest = FurthestContact{dc.distance, dc.course, lat, lon, alt};
        showContact(modeS);
        if (m_sink) {
            m_sink->furthestContactChanged();
        }
    }
    if (m_sink) {
        m_sink->positionRecorded();
    }
}

void Decoder::showContact(std::string_view modeS) {
    const FurthestContact& m = m_coverage->furthest;
    ContactTexts& t = m_coverage->texts;
    t.lat = formatContactNumber("%8.4f", m.lat, decimalSeparator, true);
    t.lon = formatContactNumber("%9.4f", m.lon, decimalSeparator, true);
    t.altitude = formatContactNumber("%5.0f", m.altitude, decimalSeparator, false);
    t.distance = formatContactNumber("%5.1f", m.distance, decimalSeparator, true);
    t.track = formatContactNumber("%5.1f", m.track, decimalSeparator, true);
    t.modeSId = std::string(modeS);
}

void Decoder::logIgnoredLine(std::string_view line, double course, double distance) {
    if (ignoredLog.empty()) {
        return;
    }
    char crs[64], dist[64];
    std::snprintf(crs, sizeof crs, "%5.1f", course);
    std::snprintf(dist, sizeof dist, "%6.1f", distance);
    for (char* s : {crs, dist}) {
        for (char* c = s; *c; ++c) {
            if (*c == '.') {
                *c = decimalSeparator;
            }
        }
    }
    const LocalDateTime now = m_clock ? m_clock->now() : SystemClock().now();
    std::string out = formatLogTimestamp(now);
    out += ";crs=";
    out += crs;
    out += ";dist=";
    out += dist;
    out += ";msg ignored=\"";
    out += line;
    out += "\"\r\n";
    if (m_logStream) {
        std::fwrite(out.data(), 1, out.size(), m_logStream);
    } else {
        appendLogLines(ignoredLog, out, logBound); // a log that cannot be written loses the line
    }
}

} // namespace rizuzez
