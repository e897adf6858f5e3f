// SPDX-License-Identifier: MIT
// Rings of longitude/latitude for map files: repeats, loops, areas, holes and the cut at the
// 180th meridian that GIS software needs to take them as valid.
#pragma once

#include <vector>

namespace rizuzez {

// A longitude/latitude pair in decimal degrees.
struct LonLat {
    double lon = 0.0;
    double lat = 0.0;
    bool operator==(const LonLat&) const = default;
};

// Vertices in order; "open" leaves the first vertex unrepeated, "closed" repeats it last.
using Ring = std::vector<LonLat>;

// An outer ring, then the rings of its holes, each closed.
using Polygon = std::vector<Ring>;

// Rounded to 6 decimals: about 0.1 m, far below what a position report carries.
double round6(double degrees);

// A longitude brought into -180..180.
double normalLon(double lon);

// Twice the signed area of an open ring in plain longitude/latitude; positive when it runs
// counter-clockwise.
double doubleArea(const Ring& openRing);

// The ring with repeated neighbours dropped.
Ring withoutRepeats(const Ring& ring);

// The ring with repeated neighbours dropped and open: no last vertex equal to the first.
Ring openWithoutRepeats(const Ring& ring);

// The open ring closed: its first vertex repeated last (an empty ring stays empty).
Ring closed(Ring open);

// Whether every longitude lies within -180..180.
bool withinWorld(const Ring& ring);

// Whether a vertex of an open ring comes back anywhere later in it.
bool hasRepeats(const Ring& openRing);

// A closed ring cut into loops where it comes back to a vertex it passed (the station, between
// bearings without data): each loop closed and simple, touching the others at single points.
// Repeated neighbours are dropped, and loops without area (a bearing's spike out and back).
// A counter-clockwise loop is an area, a clockwise one a hole in the area around it.
std::vector<Ring> loopsOf(const Ring& closedRing);

// A closed ring (first vertex repeated last) cut at the 180th meridian into closed rings
// within -180..180; a ring that does not cross it comes back as it is. The ring is
// counter-clockwise and simple, its longitudes continued across the meridian (beyond +-180 on
// one side); the cut points are rounded to 6 decimals.
std::vector<Ring> splitAtAntimeridian(const Ring& closedRing);

// A line through the points, each step taken the short way round the earth, cut where it
// crosses the 180th meridian into lines within -180..180 (the cut points rounded to 6
// decimals). A line that does not cross it comes back as one line with its points as they are.
std::vector<Ring> splitLineAtAntimeridian(const Ring& line);

// A closed counter-clockwise ring as polygons: its loops (loopsOf), the areas with the holes
// that lie inside them; an area that crosses the 180th meridian is cut there
// (splitAtAntimeridian) and its holes, slivers beside the station, left out. Empty when
// nothing has an area.
std::vector<Polygon> polygonsOf(const Ring& closedRing);

} // namespace rizuzez
