// A Canvas that records every call, for checking what the radar plot draws.
// SPDX-License-Identifier: MIT
#pragma once

#include "display/canvasrecorder.h"

#include <utility>
#include <vector>

namespace rizuzez::testing {

// Records every canvas call in order, with look-ups for the tests.
class RecordingCanvas final : public CanvasRecorder {
public:
    std::vector<Op> ofKind(Kind k) const {
        std::vector<Op> out;
        for (const Op& o : ops) {
            if (o.kind == k) {
                out.push_back(o);
            }
        }
        return out;
    }
    // The outline's points: everything from the last pen change on (MoveTo, then LineTos).
    std::vector<std::pair<int, int>> outline() const {
        std::size_t i = ops.size();
        while (i > 0 && ops[i - 1].kind != Kind::Pen) {
            --i;
        }
        std::vector<std::pair<int, int>> pts;
        for (; i < ops.size(); ++i) {
            pts.emplace_back(ops[i].a, ops[i].b);
        }
        return pts;
    }
    Rgb outlineColour() const { return ofKind(Kind::Pen).back().colour; }
};

} // namespace rizuzez::testing
