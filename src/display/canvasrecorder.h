// Canvas calls kept as data, to be drawn again later on another canvas.
// SPDX-License-Identifier: MIT
#pragma once

#include "display/canvas.h"

#include <vector>

namespace rizuzez {

enum class CanvasOpKind { Pen, Brush, Style, Fill, Ellipse, Move, Line };

// One canvas call: a..d are its coordinates in the order of the call's arguments (Move and Line
// use a and b), colour the pen or brush colour, style the brush style.
struct CanvasOp {
    CanvasOpKind kind = CanvasOpKind::Move;
    int a = 0, b = 0, c = 0, d = 0;
    Rgb colour{};
    BrushStyle style = BrushStyle::Solid;
};

// Records every call in order. Header-only: the picture module replays the calls without
// linking the core.
class CanvasRecorder : public Canvas {
public:
    using Kind = CanvasOpKind;
    using Op = CanvasOp;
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
};

// Makes the recorded calls again, in the same order, on canvas: the same pixels as drawing on it
// directly.
inline void replayCanvasOps(const std::vector<CanvasOp>& ops, Canvas& canvas) {
    for (const CanvasOp& o : ops) {
        switch (o.kind) {
        case CanvasOpKind::Pen:
            canvas.setPenColor(o.colour);
            break;
        case CanvasOpKind::Brush:
            canvas.setBrushColor(o.colour);
            break;
        case CanvasOpKind::Style:
            canvas.setBrushStyle(o.style);
            break;
        case CanvasOpKind::Fill:
            canvas.FillRect(o.a, o.b, o.c, o.d);
            break;
        case CanvasOpKind::Ellipse:
            canvas.Ellipse(o.a, o.b, o.c, o.d);
            break;
        case CanvasOpKind::Move:
            canvas.MoveTo(o.a, o.b);
            break;
        case CanvasOpKind::Line:
            canvas.LineTo(o.a, o.b);
            break;
        }
    }
}

} // namespace rizuzez
