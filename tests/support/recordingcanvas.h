// A Canvas that records every call, for checking what the radar plot draws.
// SPDX-License-Identifier: MIT
#pragma once

#include "display/canvas.h"

#include <utility>
#include <vector>

namespace rizuzez::testing {

// Records every canvas call in order.
class RecordingCanvas final : public Canvas {
public:
    enum class Kind { Pen, Brush, Style, Fill, Ellipse, Move, Line };
    struct Op {
        Kind kind;
        int a = 0, b = 0, c = 0, d = 0;
        Rgb colour{};
        BrushStyle style = BrushStyle::Solid;
    };
    std::vector<Op> ops;

    void setPenColor(Rgb c) override { ops.push_back({Kind::Pen, 0, 0, 0, 0, c}); }
    void setBrushColor(Rgb c) override { ops.push_back({Kind::Brush, 0, 0, 0, 0, c}); }
    void setBrushStyle(BrushStyle s) override { ops.push_back({Kind::Style, 0, 0, 0, 0, {}, s}); }
    void FillRect(int l, int t, int r, int b) override { ops.push_back({Kind::Fill, l, t, r, b}); }
    void Ellipse(int x1, int y1, int x2, int y2) override {
        ops.push_back({Kind::Ellipse, x1, y1, x2, y2});
    }
    void MoveTo(int x, int y) override { ops.push_back({Kind::Move, x, y}); }
    void LineTo(int x, int y) override { ops.push_back({Kind::Line, x, y}); }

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
