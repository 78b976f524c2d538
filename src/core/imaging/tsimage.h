#pragma once

#include <optional>

#include "core/imaging/picture.h"

namespace ambrel::imaging {

enum class SelectionType { stNone, stResizeable, stNotResizeable, stMagnetic };
enum class SelectionForm { sfRectangle, sfEllipse };

// The pointer shapes the control asks for; the widget maps them onto the desktop's cursors.
enum class SelectionCursor {
    CrossHair,
    HandPoint,
    SizeNWSE,  // diagonal, north-west / south-east
    SizeNS,
    SizeNESW,  // diagonal, north-east / south-west
    SizeWE,
    Hidden,
};

enum class MouseButton { Left, Right, Middle };

struct SelectionRect {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    bool operator==(const SelectionRect&) const = default;
};

// How the outline of a selection is drawn (always exclusive-or, so drawing twice restores).
struct FrameShape {
    enum Kind { FocusRectangle, Line, Rectangle, Ellipse } kind = Rectangle;
    bool dotted = false;  // the gray pen's style (the focus rectangle is dotted by itself)
    bool operator==(const FrameShape&) const = default;
};

// The picture control with a selection (TSImage): it shows a picture at its natural size and
// keeps a selection rectangle that the mouse draws, moves and resizes. Everything here is
// geometry on pixels; the widget that shows it paints displayed() and forwards the mouse.
class TSImage {
public:
    // The hit codes: what a drag at that place changes.
    static constexpr int kNothing = -1;
    static constexpr int kDrawing = 0;
    static constexpr int kInside = 9;
    static constexpr int kMagnetic = 10;

    // The control shows a copy of picture and takes its size.
    explicit TSImage(const Picture& picture);

    // The published properties.
    imaging::SelectionType selectionType() const { return m_type; }
    void setSelectionType(imaging::SelectionType type) { m_type = type; }
    // sfEllipse only when set and the selection spans more than 1 both ways.
    imaging::SelectionForm selectionForm() const;
    void setSelectionForm(imaging::SelectionForm form) { m_form = form; }
    SelectionCursor cursorOnDrawSel() const { return m_drawCursor; }
    void setCursorOnDrawSel(SelectionCursor c) { m_drawCursor = c; }
    SelectionCursor cursorOnMoveSel() const { return m_moveCursor; }
    void setCursorOnMoveSel(SelectionCursor c) { m_moveCursor = c; }

    int width() const { return m_display.width(); }
    int height() const { return m_display.height(); }
    // The picture as shown: the copy with the frame drawn into it.
    const Picture& displayed() const { return m_display; }

    const SelectionRect& selection() const { return m_rect; }
    bool hasSelection() const;
    int hitCode() const { return m_hit; }
    SelectionCursor cursor() const { return m_cursor; }
    bool frameDrawn() const { return m_frameDrawn; }

    // Replaces the selection (the frame is taken off first and put back around the new one).
    void setSelection(const SelectionRect& rect);

    // What is under (x, y), by the normalised rectangle; -1 .. 9.
    int hitTest(int x, int y) const;
    // The outline the current selection gets.
    FrameShape frameShape() const;
    void showFrame();
    void hideFrame();

    // The mouse. Positions are in pixels of the control. Nothing happens with stNone.
    void mouseDown(MouseButton button, int x, int y);
    void mouseMove(bool leftHeld, int x, int y);
    // Gives the point the system pointer is to be moved to (a magnetic selection just
    // drawn: its centre), in pixels of the control.
    std::optional<std::pair<int, int>> mouseUp(int x, int y);

private:
    void dragStep(int x, int y);
    void updateCursor();
    void normalise();
    void toggleFrame();

    Picture m_display;
    imaging::SelectionType m_type = imaging::SelectionType::stNone;
    SelectionCursor m_drawCursor = SelectionCursor::CrossHair;
    SelectionCursor m_moveCursor = SelectionCursor::HandPoint;
    imaging::SelectionForm m_form = imaging::SelectionForm::sfRectangle;
    SelectionRect m_rect;
    int m_hit = kNothing;
    bool m_frameDrawn = false;
    int m_lastX = 0;
    int m_lastY = 0;
    SelectionCursor m_cursor = SelectionCursor::CrossHair;
};

}  // namespace ambrel::imaging
