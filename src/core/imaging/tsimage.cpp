/*
 * Keeps a copy of a picture plus one selection rectangle, and turns mouse presses, moves and
 * releases into hit codes, rectangle changes and cursor choices. The outline is drawn straight
 * into the copy by exclusive-or, so drawing the same outline again removes it, and m_frameDrawn
 * records which state the copy is in. Each change of the rectangle runs hideFrame, then the
 * change, then showFrame, because toggleFrame derives the outline from the current rectangle. Hit
 * codes 1 to 8 name corners and edges clockwise from the top left.
 */
#include "core/imaging/tsimage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace ambrel::imaging {
namespace {

// True within 2 pixels either side, e.g. edge 10 accepts 8 .. 12.
bool near(int v, int edge) {
    return v >= edge - 2 && v <= edge + 2;
}
bool within(int v, int low, int high) {
    return v >= low && v <= high;
}

// A rectangle dragged up or leftwards keeps its reversed sides in m_rect until mouseUp normalises
// it.
SelectionRect normalised(SelectionRect r) {
    if (r.left > r.right) {
        std::swap(r.left, r.right);
    }
    if (r.top > r.bottom) {
        std::swap(r.top, r.bottom);
    }
    return r;
}

// The pixels of one outline over a box, each marked once so that an exclusive-or drawing
// taken twice gives the picture back.
class Outline {
public:
    // The box is inclusive at both ends, so left 0 and right 4 give width 5, with one mark byte
    // per box pixel.
    Outline(int left, int top, int right, int bottom)
        : m_left(left),
          m_top(top),
          m_width(right - left + 1),
          m_height(bottom - top + 1),
          m_marks(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height)) {}

    // Points outside the box are dropped; marking a pixel twice leaves it 1, so shared corners and
    // points the ellipse hits twice are drawn once.
    void mark(int x, int y) {
        if (within(x - m_left, 0, m_width - 1) && within(y - m_top, 0, m_height - 1)) {
            m_marks[static_cast<std::size_t>(y - m_top) * static_cast<std::size_t>(m_width) +
                    static_cast<std::size_t>(x - m_left)] = 1;
        }
    }
    void box() {
        for (int x = 0; x < m_width; ++x) {
            mark(m_left + x, m_top);
            mark(m_left + x, m_top + m_height - 1);
        }
        for (int y = 0; y < m_height; ++y) {
            mark(m_left, m_top + y);
            mark(m_left + m_width - 1, m_top + y);
        }
    }
    // The ellipse that fits the box: one point per column and per row on each half, so the
    // curve has no gaps where it runs steep or flat.
    void ellipse() {
        // A box 0 .. 4 wide gives cx 2 and rx 2, so u runs from -1 to 1; frameShape chooses an
        // ellipse only when both spans exceed 1, keeping rx and ry at least 1.
        const double cx = m_left + (m_width - 1) / 2.0;
        const double cy = m_top + (m_height - 1) / 2.0;
        const double rx = (m_width - 1) / 2.0;
        const double ry = (m_height - 1) / 2.0;
        for (int x = 0; x < m_width; ++x) {
            const double u = (m_left + x - cx) / rx;
            const double d = ry * std::sqrt(std::max(0.0, 1.0 - u * u));
            mark(m_left + x, static_cast<int>(std::lround(cy - d)));
            mark(m_left + x, static_cast<int>(std::lround(cy + d)));
        }
        for (int y = 0; y < m_height; ++y) {
            const double v = (m_top + y - cy) / ry;
            const double d = rx * std::sqrt(std::max(0.0, 1.0 - v * v));
            mark(static_cast<int>(std::lround(cx - d)), m_top + y);
            mark(static_cast<int>(std::lround(cx + d)), m_top + y);
        }
    }
    // Exclusive-or of the marked pixels (every other one when dotted) with the colour.
    void draw(Picture& picture, std::uint8_t value, bool dotted) const {
        // Pixels outside the picture are skipped, so a box partly off it draws only its visible
        // part.
        for (int y = 0; y < m_height; ++y) {
            const int py = m_top + y;
            if (py < 0 || py >= picture.height()) {
                continue;
            }
            for (int x = 0; x < m_width; ++x) {
                const int px = m_left + x;
                // The dotted pattern is keyed on picture coordinates, so the same pixels are
                // picked each time and a second draw undoes the first.
                if (px < 0 || px >= picture.width() ||
                    m_marks[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                            static_cast<std::size_t>(x)] == 0 ||
                    (dotted && (px + py) % 2 != 0)) {
                    continue;
                }
                std::uint8_t* p = picture.row(py) + static_cast<std::size_t>(px) * 3;
                p[0] ^= value;
                p[1] ^= value;
                p[2] ^= value;
            }
        }
    }

private:
    int m_left;
    int m_top;
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_marks;
};

constexpr std::uint8_t kGray = 0x80;    // the gray pen, exclusive-or
constexpr std::uint8_t kInvert = 0xFF;  // the focus rectangle inverts

}  // namespace

TSImage::TSImage(const Picture& picture) : m_display(picture.clone()) {}

SelectionForm TSImage::selectionForm() const {
    if (m_form == SelectionForm::sfEllipse && m_rect.right - m_rect.left > 1 &&
        m_rect.bottom - m_rect.top > 1) {
        return SelectionForm::sfEllipse;
    }
    return SelectionForm::sfRectangle;
}

// The default rectangle, all four sides -1, means no selection.
bool TSImage::hasSelection() const {
    return !(m_rect.left == -1 && m_rect.top == -1 && m_rect.right == -1 && m_rect.bottom == -1);
}

void TSImage::setSelection(const SelectionRect& rect) {
    hideFrame();
    m_rect = rect;
    showFrame();
}

int TSImage::hitTest(int x, int y) const {
    const SelectionRect r = normalised(m_rect);
    const int l = r.left;
    const int t = r.top;
    const int rt = r.right;
    const int b = r.bottom;
    // A selection that cannot be resized is one target: anywhere in it or within 2 pixels around
    // it counts as inside.
    if (m_type == SelectionType::stNotResizeable && within(x, l - 2, rt + 2) &&
        within(y, t - 2, b + 2)) {
        return kInside;
    }
    // The middles start past the 2-pixel corner zones, e.g. left 10, right 30 gives 13 .. 27; a
    // rectangle narrower than 6 has no middle there, so only corners answer.
    const bool midX = within(x, l + 3, rt - 3);
    const bool midY = within(y, t + 3, b - 3);
    if (near(x, l) && near(y, t)) {
        return 1;
    }
    if (midX && near(y, t)) {
        return 2;
    }
    if (near(x, rt) && near(y, t)) {
        return 3;
    }
    if (near(x, rt) && midY) {
        return 4;
    }
    if (near(x, rt) && near(y, b)) {
        return 5;
    }
    if (midX && near(y, b)) {
        return 6;
    }
    if (near(x, l) && near(y, b)) {
        return 7;
    }
    if (near(x, l) && midY) {
        return 8;
    }
    if (midX && midY) {
        return kInside;
    }
    return kNothing;
}

FrameShape TSImage::frameShape() const {
    const SelectionRect r = normalised(m_rect);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    // A rectangle at least 12 both ways gets the inverted, dotted focus rectangle.
    if (m_form == SelectionForm::sfRectangle && w >= 12 && h >= 12) {
        return {FrameShape::FocusRectangle, true};
    }
    if (h == 0 || w == 0) {
        return {FrameShape::Line, false};
    }
    // Past the check above, both spans of 12 or more mean an ellipse: 20 by 20 gives a dotted gray
    // ellipse, while a 20 by 5 rectangle is solid gray.
    const bool dotted = !(w < 12 || h < 12);
    // The form is judged on the normalised rectangle too: a selection drawn up and to the
    // left must get the same outline when it is taken off after the release.
    const bool ellipse = m_form == SelectionForm::sfEllipse && w > 1 && h > 1;
    return {ellipse ? FrameShape::Ellipse : FrameShape::Rectangle, dotted};
}

void TSImage::showFrame() {
    if (!m_frameDrawn && hasSelection()) {
        toggleFrame();
    }
}

void TSImage::hideFrame() {
    if (m_frameDrawn && hasSelection()) {
        toggleFrame();
    }
}

void TSImage::toggleFrame() {
    // The flag flips first so it matches the copy once the exclusive-or below is done.
    m_frameDrawn = !m_frameDrawn;
    const SelectionRect r = normalised(m_rect);
    const FrameShape shape = frameShape();
    Outline outline(r.left, r.top, r.right, r.bottom);
    switch (shape.kind) {
        case FrameShape::FocusRectangle:
            outline.box();
            outline.draw(m_display, kInvert, true);
            return;
        case FrameShape::Line:  // a one-pixel-high or -wide box is that line
        case FrameShape::Rectangle:
            outline.box();
            break;
        case FrameShape::Ellipse:
            outline.ellipse();
            break;
    }
    outline.draw(m_display, kGray, shape.dotted);
}

void TSImage::updateCursor() {
    switch (m_hit) {
        // Corners 1 and 5 share a diagonal, as do 3 and 7.
        case 1:
        case 5:
            m_cursor = SelectionCursor::SizeNWSE;
            break;
        case 3:
        case 7:
            m_cursor = SelectionCursor::SizeNESW;
            break;
        case 2:
        case 6:
            m_cursor = SelectionCursor::SizeNS;
            break;
        case 4:
        case 8:
            m_cursor = SelectionCursor::SizeWE;
            break;
        case kInside:
            m_cursor = m_moveCursor;
            break;
        case kMagnetic:
            // A magnetic selection more than 3 across either way hides the pointer while it
            // follows; a smaller one shows the move cursor.
            m_cursor = (m_rect.right - m_rect.left > 3 || m_rect.bottom - m_rect.top > 3)
                           ? SelectionCursor::Hidden
                           : m_moveCursor;
            break;
        default:
            m_cursor = m_drawCursor;
            break;
    }
}

void TSImage::normalise() {
    m_rect = normalised(m_rect);
}

void TSImage::dragStep(int x, int y) {
    // Size is taken before the change so a moved selection keeps it; dx and dy are measured from
    // the last position seen.
    const int w = m_rect.right - m_rect.left;
    const int h = m_rect.bottom - m_rect.top;
    const int dx = x - m_lastX;
    const int dy = y - m_lastY;
    SelectionRect& r = m_rect;
    switch (m_hit) {
        case kDrawing:
            r.right = x;
            r.bottom = y;
            break;
        case 1:
            r.left += dx;
            r.top += dy;
            break;
        case 2:
            r.top += dy;
            break;
        case 3:
            r.right += dx;
            r.top += dy;
            break;
        case 4:
            r.right += dx;
            break;
        case 5:
            r.right += dx;
            r.bottom += dy;
            break;
        case 6:
            r.bottom += dy;
            break;
        case 7:
            r.left += dx;
            r.bottom += dy;
            break;
        case 8:
            r.left += dx;
            break;
        case kInside:
            r.left += dx;
            r.top += dy;
            r.right += dx;
            r.bottom += dy;
            break;
        case kMagnetic:
            // Centres the rectangle on the pointer, e.g. w 10 at x 50 gives left 45 and right 55.
            r.left = x - w / 2;
            r.top = y - h / 2;
            r.right = r.left + w;
            r.bottom = r.top + h;
            break;
        default:
            break;
    }
    // Inside the control: a moved selection stops at the border with its size, a resized
    // one is cut there.
    const bool moving = m_hit == kInside || m_hit == kMagnetic;
    const int W = width();
    const int H = height();
    if (r.left < 0) {
        r.left = 0;
        if (moving) {
            r.right = w;
        }
    } else if (r.left >= W) {
        r.left = W - 1;
    }
    if (r.top < 0) {
        r.top = 0;
        if (moving) {
            r.bottom = h;
        }
    } else if (r.top >= H) {
        r.top = H - 1;
    }
    // Moving, the far side follows the saved size, e.g. W 100, w 10 and right at 105 give right 99
    // and left 89; resizing only cuts the side that crossed.
    if (r.right >= W) {
        r.right = W - 1;
        if (moving) {
            r.left = W - w - 1;
        }
    } else if (r.right < 0) {
        r.right = 0;
    }
    if (r.bottom >= H) {
        r.bottom = H - 1;
        if (moving) {
            r.top = H - h - 1;
        }
    } else if (r.bottom < 0) {
        r.bottom = 0;
    }
}

void TSImage::mouseDown(MouseButton button, int x, int y) {
    if (m_type == SelectionType::stNone) {
        return;
    }
    // The frame is taken off while m_rect still describes it, then the selection is cleared.
    if (button == MouseButton::Right) {
        hideFrame();
        m_rect = SelectionRect{};
        m_hit = kNothing;
    } else if (!hasSelection()) {
        m_rect = SelectionRect{x, y, x, y};
        m_hit = kDrawing;
        showFrame();
    }
    // A drag measures from here even when no move came before the press.
    m_lastX = x;
    m_lastY = y;
    updateCursor();
}

void TSImage::mouseMove(bool leftHeld, int x, int y) {
    if (m_type == SelectionType::stNone || !hasSelection()) {
        return;
    }
    // A drag needs the pointer over some part (m_hit not -1); a magnetic selection follows the
    // pointer even without a button.
    if ((leftHeld && m_hit >= 0) || m_type == SelectionType::stMagnetic) {
        hideFrame();
        if (m_type == SelectionType::stMagnetic && m_hit != kDrawing) {
            m_hit = kMagnetic;
        }
        updateCursor();
        dragStep(x, y);
        showFrame();
    } else {
        // Without a drag, the hit code only chooses the cursor for the next press.
        m_hit = hitTest(x, y);
        updateCursor();
    }
    m_lastX = x;
    m_lastY = y;
}

std::optional<std::pair<int, int>> TSImage::mouseUp(int x, int y) {
    (void)x;
    (void)y;
    if (m_type == SelectionType::stNone || !hasSelection()) {
        return std::nullopt;
    }
    // The frame is drawn by the normalised rectangle already: normalising moves no pixel.
    normalise();
    // A magnetic selection just drawn starts following the pointer and asks for it at its centre,
    // e.g. left 10 and right 30 give x 20.
    if (m_type == SelectionType::stMagnetic && m_hit == kDrawing) {
        m_hit = kMagnetic;
        return std::pair{m_rect.left + (m_rect.right - m_rect.left) / 2,
                         m_rect.top + (m_rect.bottom - m_rect.top) / 2};
    }
    return std::nullopt;
}

}  // namespace ambrel::imaging
