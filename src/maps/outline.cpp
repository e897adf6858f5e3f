// Outline file writer and names.
// SPDX-License-Identifier: MIT
#include "maps/outline.h"

#include "coverage/plotfiles.h"

#include <charconv>
#include <filesystem>

namespace rizuzez {
namespace {

const char* const Captions[OutlineLayerCount] = {
    "{ Layer 25 = GND to 9999 ft }", "{ Layer 26 = 10000 to 19999 ft }",
    "{ Layer 27 = 20000 to 29999 ft }", "{ Layer 28 = above 30000 ft }", "{ Layer 29 = all data }"};

// printf's "%W.Pf" without the C locale: right-aligned in width blanks, never cut, with sep as
// the decimal mark.
std::string fixed(double v, int precision, int width, char sep) {
    char buf[512]; // the longest double in fixed notation has 309 digits before the point
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    std::string s(buf, res.ec == std::errc() ? res.ptr : buf);
    for (char& c : s) {
        if (c == '.') {
            c = sep;
        }
    }
    if (static_cast<int>(s.size()) < width) {
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    }
    return s;
}

// The decimal mark of a finished line: "," (and any other locale mark) becomes ".".
std::string withPoint(std::string line, char sep) {
    for (char& c : line) {
        if (c == ',' || c == sep) {
            c = '.';
        }
    }
    return line;
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    // A string made only of blanks, or an empty string, gives an empty result.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string coordinateLine(const PlotCell& p, char sep) {
    // Both numbers are trimmed, so the widths have no effect here. A cell at 51.5, -0.25 is
    // written as "51.500+-0.250".
    return withPoint(trimmed(fixed(p.lat, 3, 7, sep)) + "+" + trimmed(fixed(p.lon, 3, 8, sep)),
                     sep);
}

// The bearing is padded with zeros to three digits (7 becomes "007"), and the distance is
// right-aligned in five places with one decimal (12.34 becomes " 12.3").
std::string commentLine(int bearing, const PlotCell& p, char sep) {
    char trk[8];
    const auto res = std::to_chars(trk, trk + sizeof trk, bearing);
    std::string t(trk, res.ptr);
    t.insert(0, t.size() < 3 ? 3 - t.size() : 0, '0');
    return withPoint("{               trk=" + t + " - d=" + fixed(p.distance, 1, 5, sep) + "}",
                     sep);
}

} // namespace

std::string outlineFileName(OutlineKind kind, const LocalDateTime& now) {
    switch (kind) {
    case OutlineKind::Dated:
        return "rizuzez." + formatDate(now) + ".out";
    case OutlineKind::Timed:
        return "rizuzez." + formatDateTimeStamp(now) + ".out";
    case OutlineKind::Plain:
        break;
    }
    return "rizuzez.out";
}

std::string outlineFilePath(const std::string& outlinesDir, OutlineKind kind,
                            const LocalDateTime& now) {
    return dataPath(outlinesDir, outlineFileName(kind, now));
}

// Only a strictly greater distance replaces the current choice, so on a tie the lower band wins.
// Bands with a distance of zero are never chosen, which gives -1 when no band has data.
int furthestBand(const PlotTable& table, int bearing) {
    int chosen = -1;
    double dist = 0.0;
    for (int b = 0; b < BandCount; ++b) {
        if (table[b][bearing].distance > dist) {
            dist = table[b][bearing].distance;
            chosen = b;
        }
    }
    return chosen;
}

PlotCell outlinePoint(const PlotTable& table, int layer, int bearing, double homeLat,
                      double homeLon) {
    PlotCell p{0.0, 0.0, 0.0};
    if (layer < BandCount) {
        p = table[layer][bearing];
    } else if (const int band = furthestBand(table, bearing); band >= 0) {
        p = table[band][bearing];
    }
    // A cell at exactly 0, 0 is taken as empty and replaced by the station with a distance of 0.
    // This also covers the all-data layer when no band has data.
    if (p.lat == 0.0 && p.lon == 0.0) {
        p = {0.0, homeLat, homeLon};
    }
    return p;
}

// Each line ends in CRLF. Each of the five layers gets a caption, a $TYPE line numbered from
// OutlineFirstLayer, and then a comment line and a coordinate line for every bearing.
std::string outlineText(const PlotTable& table, double homeLat, double homeLon,
                        const std::string& fileName, char decimalSeparator) {
    std::string out;
    out.reserve(200000);
    auto line = [&out](const std::string& text) {
        out += text;
        out += "\r\n";
    };
    line("{ Rizuzez coverage outline }");
    line("{ " + fileName + " }");
    for (int layer = 0; layer < OutlineLayerCount; ++layer) {
        line(Captions[layer]);
        line("$TYPE=" + std::to_string(OutlineFirstLayer + layer));
        for (int t = 0; t < BearingCount; ++t) {
            const PlotCell p = outlinePoint(table, layer, t, homeLat, homeLon);
            line(commentLine(t, p, decimalSeparator));
            line(coordinateLine(p, decimalSeparator));
        }
        // Bearing 0 is repeated after the last bearing, and "-1" ends the layer.
        line(coordinateLine(outlinePoint(table, layer, 0, homeLat, homeLon), decimalSeparator));
        line("-1");
        line("{ =============================}");
    }
    return out;
}

bool writeOutlineFile(const std::string& path, const PlotTable& table, double homeLat,
                      double homeLon, char decimalSeparator) {
    // Only the file name part of path goes into the second header line. The result is the return
    // value of writeFileAtomically.
    const std::string name = std::filesystem::path(path).filename().string();
    return writeFileAtomically(path, outlineText(table, homeLat, homeLon, name, decimalSeparator));
}

} // namespace rizuzez
