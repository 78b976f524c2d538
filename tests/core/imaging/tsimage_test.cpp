/*
 * Exercises the picture selection control through the calls a window makes: mouse presses, moves
 * and releases change the selection, its hit code and the cursor, while setSelection places a
 * rectangle directly. Each test builds a fresh control over a 100 x 50 gradient, so every
 * coordinate is clamped to 0..99 across and 0..49 down. The frame is drawn into the displayed
 * picture by exclusive-or. Comparing displayed() with a new gradient after hideFrame() therefore
 * shows whether every drawing was taken off again. The helpers draw and drag run the press, held
 * move and release sequence that the tests repeat.
 */
#include "core/imaging/tsimage.h"

#include <gtest/gtest.h>

#include "imaging/picturefixtures.h"

namespace ambrel::imaging {
namespace {

using C = SelectionCursor;

// A control over a 100 x 50 picture, resizeable unless told.
TSImage control(SelectionType type = SelectionType::stResizeable, int w = 100, int h = 50) {
    // Each call builds its own gradient, and tests compare displayed() with a second
    // gradientPicture(100, 50), so they rely on the same size always giving the same pixels.
    TSImage image(test::gradientPicture(w, h));
    image.setSelectionType(type);
    return image;
}

// Draws a selection with the left button from one corner to the other and lets go.
void draw(TSImage& image, int x0, int y0, int x1, int y1) {
    image.mouseDown(MouseButton::Left, x0, y0);
    // true marks the button as held, so this move drags; a move with false is only a hover.
    image.mouseMove(true, x1, y1);
    image.mouseUp(x1, y1);
}

// Hovers over (x, y), presses there, drags to (x + dx, y + dy) and lets go.
void drag(TSImage& image, int x, int y, int dx, int dy) {
    // The hover comes first, as with a real pointer, so the control has seen the pointer over (x,
    // y) before the press.
    image.mouseMove(false, x, y);
    image.mouseDown(MouseButton::Left, x, y);
    image.mouseMove(true, x + dx, y + dy);
    image.mouseUp(x + dx, y + dy);
}

TEST(TSImageTest, HitTestFindsCornersEdgesAndInside) {
    // Codes: 1 top-left, 2 top, 3 top-right, 4 right, 5 bottom-right, 6 bottom, 7 bottom-left, 8
    // left, 9 inside, -1 outside. (13, 20) lies on the top line but 3 past the corner at 10,
    // beyond its 2-pixel reach, so it reads 2. (7, 30) is 3 left of the edge and misses.
    struct Case {
        SelectionType type;
        int x, y;
        int code;
    };
    // The selection 10, 20 .. 50, 40; corners and edges reach 2 pixels either side.
    const Case cases[] = {
        {SelectionType::stResizeable, 10, 20, 1},
        {SelectionType::stResizeable, 8, 18, 1},
        {SelectionType::stResizeable, 12, 22, 1},
        {SelectionType::stResizeable, 13, 20, 2},
        {SelectionType::stResizeable, 47, 18, 2},
        {SelectionType::stResizeable, 50, 20, 3},
        {SelectionType::stResizeable, 52, 22, 3},
        {SelectionType::stResizeable, 50, 23, 4},
        {SelectionType::stResizeable, 48, 37, 4},
        {SelectionType::stResizeable, 50, 40, 5},
        {SelectionType::stResizeable, 13, 42, 6},
        {SelectionType::stResizeable, 10, 40, 7},
        {SelectionType::stResizeable, 8, 38, 7},
        {SelectionType::stResizeable, 12, 30, 8},
        {SelectionType::stResizeable, 30, 30, 9},
        {SelectionType::stResizeable, 13, 23, 9},
        {SelectionType::stResizeable, 7, 30, -1},
        {SelectionType::stResizeable, 30, 43, -1},
        {SelectionType::stResizeable, 53, 20, -1},
        {SelectionType::stResizeable, 0, 0, -1},
        // Not resizeable: the whole box and its 2-pixel rim move the selection.
        {SelectionType::stNotResizeable, 8, 18, 9},
        {SelectionType::stNotResizeable, 52, 42, 9},
        {SelectionType::stNotResizeable, 10, 30, 9},
        {SelectionType::stNotResizeable, 53, 30, -1},
        {SelectionType::stNotResizeable, 30, 17, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << static_cast<int>(c.type) << " at " << c.x << "," << c.y);
        TSImage image = control(c.type);
        image.setSelection({10, 20, 50, 40});
        EXPECT_EQ(image.hitTest(c.x, c.y), c.code);
        // A rectangle still reversed is tested by its normalised form.
        image.setSelection({50, 40, 10, 20});
        // The reversed rectangle must give the same codes, so hitTest has to normalise before it
        // tests.
        EXPECT_EQ(image.hitTest(c.x, c.y), c.code);
    }
}

TEST(TSImageTest, HoverSetsTheCursorOfTheHitCode) {
    struct Case {
        int x, y;
        C cursor;
    };
    // Opposite corners share a diagonal cursor: top-left and bottom-right give SizeNWSE. Opposite
    // edges share SizeNS or SizeWE, the inside gives HandPoint, and a point away from the
    // selection gives CrossHair.
    const Case cases[] = {{10, 20, C::SizeNWSE}, {30, 20, C::SizeNS},   {50, 20, C::SizeNESW},
                          {50, 30, C::SizeWE},   {50, 40, C::SizeNWSE}, {30, 40, C::SizeNS},
                          {10, 40, C::SizeNESW}, {10, 30, C::SizeWE},   {30, 30, C::HandPoint},
                          {80, 10, C::CrossHair}};
    TSImage image = control();
    // The selection is drawn with the mouse rather than set, so the hovers run against one made
    // the way a user makes it.
    draw(image, 10, 20, 50, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        image.mouseMove(false, c.x, c.y);
        EXPECT_EQ(image.cursor(), c.cursor);
    }
}

// Moves keep width and height and stop at the border: 60..90 moved 20 right would reach 110, so
// right stops at 99 and left at 99 - 30 = 69. Resizes move only the grabbed corner or edge and
// clip it: the top-left corner at 5, 10 moved by -20, -20 would reach -15, -10, so it stops at 0,
// 0 while 35, 20 stays.
TEST(TSImageTest, DragsMoveWithTheirSizeAndResizesAreCutAtTheBorder) {
    struct Case {
        const char* name;
        SelectionRect start;
        int x, y, dx, dy;  // hover and press at x, y, then move by dx, dy
        SelectionRect end;
    };
    const Case cases[] = {
        {"moved 10 left past the left border", {5, 10, 35, 20}, 20, 15, -10, 0, {0, 10, 30, 20}},
        {"moved up past the top", {5, 10, 35, 20}, 20, 15, 0, -30, {5, 0, 35, 10}},
        {"moved right past the right border", {60, 10, 90, 20}, 75, 15, 20, 0, {69, 10, 99, 20}},
        {"moved down past the bottom", {5, 30, 35, 45}, 20, 37, 0, 10, {5, 34, 35, 49}},
        {"moved inside", {5, 10, 35, 20}, 20, 15, 7, 3, {12, 13, 42, 23}},
        {"top-left corner past the border", {5, 10, 35, 20}, 5, 10, -20, -20, {0, 0, 35, 20}},
        {"right edge past the border", {60, 10, 90, 40}, 90, 25, 30, 0, {60, 10, 99, 40}},
        {"bottom-right corner", {10, 10, 30, 30}, 30, 30, 5, -4, {10, 10, 35, 26}},
        {"bottom edge", {10, 10, 30, 30}, 20, 30, 0, 6, {10, 10, 30, 36}},
        {"top-right corner", {10, 10, 30, 30}, 30, 10, 4, 2, {10, 12, 34, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSImage image = control();
        image.setSelection(c.start);
        drag(image, c.x, c.y, c.dx, c.dy);
        EXPECT_EQ(image.selection(), c.end);
    }
}

// While the button is held, the rectangle keeps the press point as left/top and the clamped
// pointer as right/bottom, reversed if need be: 150, 70 becomes 99, 49, and -5, -5 becomes 0, 0.
// Only the release puts the coordinates in order.
TEST(TSImageTest, DrawingIsNormalisedOnReleaseAndKeptInsideTheControl) {
    struct Case {
        int x0, y0, x1, y1;
        SelectionRect whileDrawing;
        SelectionRect released;
    };
    const Case cases[] = {
        {50, 40, 10, 20, {50, 40, 10, 20}, {10, 20, 50, 40}},
        {90, 40, 150, 70, {90, 40, 99, 49}, {90, 40, 99, 49}},
        {10, 10, -5, -5, {10, 10, 0, 0}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1);
        TSImage image = control();
        image.mouseDown(MouseButton::Left, c.x0, c.y0);
        // A press away from any selection enters the drawing state at once and shows the
        // cross-hair.
        EXPECT_EQ(image.hitCode(), TSImage::kDrawing);
        EXPECT_EQ(image.cursor(), C::CrossHair);
        image.mouseMove(true, c.x1, c.y1);
        EXPECT_EQ(image.selection(), c.whileDrawing);
        // Only a magnetic selection gives a value on release; an ordinary one gives none.
        EXPECT_FALSE(image.mouseUp(c.x1, c.y1).has_value());
        EXPECT_EQ(image.selection(), c.released);
    }
}

TEST(TSImageTest, FrameFormFollowsTheSelectionsSize) {
    using K = FrameShape::Kind;
    struct Case {
        SelectionRect rect;
        SelectionForm form;
        FrameShape shape;
    };
    // Zero width or height gives a line whatever the form, and a span of 1 gives a rectangle even
    // for an ellipse. At 8 across the rectangle is plain with the flag cleared; the flag is set
    // only for the 12 by 12 rectangle, drawn as a focus rectangle, and the 20 by 20 ellipse.
    const Case cases[] = {
        {{10, 10, 22, 22}, SelectionForm::sfRectangle, {K::FocusRectangle, true}},
        {{10, 10, 18, 30}, SelectionForm::sfRectangle, {K::Rectangle, false}},  // 8 wide
        {{10, 10, 18, 15}, SelectionForm::sfRectangle, {K::Rectangle, false}},
        {{10, 10, 40, 10}, SelectionForm::sfRectangle, {K::Line, false}},
        {{10, 10, 10, 40}, SelectionForm::sfEllipse, {K::Line, false}},
        {{10, 10, 30, 30}, SelectionForm::sfEllipse, {K::Ellipse, true}},
        {{10, 10, 15, 15}, SelectionForm::sfEllipse, {K::Ellipse, false}},
        // Spanning just 1: reads as a rectangle.
        {{10, 10, 11, 30}, SelectionForm::sfEllipse, {K::Rectangle, false}},
        // Reversed while drawn: the normalised rectangle decides.
        {{30, 30, 10, 10}, SelectionForm::sfEllipse, {K::Ellipse, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << " " << c.rect.right
                                        << "," << c.rect.bottom);
        TSImage image = control();
        image.setSelectionForm(c.form);
        image.setSelection(c.rect);
        EXPECT_EQ(image.frameShape(), c.shape);
        // Exclusive-or: the frame changed the picture and taking it off gives it back.
        EXPECT_TRUE(image.frameDrawn());
        // The frame must have changed some pixel; otherwise the restore check below would prove
        // nothing.
        EXPECT_FALSE(image.displayed() == test::gradientPicture(100, 50));
        image.hideFrame();
        EXPECT_TRUE(image.displayed() == test::gradientPicture(100, 50));
    }
}

TEST(TSImageTest, NarrowSelectionIsASolidGrayExclusiveOrRectangle) {
    TSImage image = control();
    image.setSelection({10, 10, 18, 30});
    const Picture original = test::gradientPicture(100, 50);
    // Three bytes a pixel, so the pixel at x starts at byte x * 3 of row y.
    auto pixel = [](const Picture& p, int x, int y) { return p.row(y) + x * 3; };
    // The points lie on all four sides of the frame, including the right column 18 and the bottom
    // row 30, so both far edges are drawn inclusively.
    for (auto [x, y] : {std::pair{10, 10}, {11, 10}, {18, 20}, {14, 30}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        for (int c = 0; c < 3; ++c) {
            // Each of the three bytes is flipped by 0x80, so drawing the same frame twice restores
            // the pixel.
            EXPECT_EQ(pixel(image.displayed(), x, y)[c], pixel(original, x, y)[c] ^ 0x80);
        }
    }
    // Inside and outside stay as they were.
    EXPECT_EQ(pixel(image.displayed(), 14, 20)[0], pixel(original, 14, 20)[0]);
    EXPECT_EQ(pixel(image.displayed(), 19, 20)[0], pixel(original, 19, 20)[0]);
}

TEST(TSImageTest, DraggingRedrawsTheFrameWithoutLeavingTraces) {
    TSImage image = control();
    image.setSelectionForm(SelectionForm::sfEllipse);
    // Drawn from bottom-right to top-left, giving 20, 5 .. 60, 40 once released. The first drag
    // starts inside and moves it to 13, 9 .. 53, 44, and the second grabs the new right edge at 53
    // (60 - 7). Each step must take the old exclusive-or frame off before drawing the new one, or
    // traces stay after the last hide.
    draw(image, 60, 40, 20, 5);
    drag(image, 40, 20, -7, 4);
    drag(image, 53, 30, 9, 9);
    image.hideFrame();
    EXPECT_TRUE(image.displayed() == test::gradientPicture(100, 50));
}

TEST(TSImageTest, RightButtonClearsAndNoneTypeIgnoresTheMouse) {
    TSImage image = control();
    draw(image, 10, 10, 30, 30);
    // The right button clears the selection, its hit code and its frame, wherever it is pressed.
    image.mouseDown(MouseButton::Right, 20, 20);
    EXPECT_FALSE(image.hasSelection());
    EXPECT_EQ(image.selection(), SelectionRect{});
    EXPECT_EQ(image.hitCode(), -1);
    EXPECT_TRUE(image.displayed() == test::gradientPicture(100, 50));
    // A left press on a selection changes nothing by itself.
    draw(image, 10, 10, 30, 30);
    // A left press outside the selection leaves the rectangle as it was, since no move has
    // followed.
    image.mouseDown(MouseButton::Left, 80, 40);
    EXPECT_EQ(image.selection(), (SelectionRect{10, 10, 30, 30}));

    // With stNone the whole press, move and release sequence is ignored: no selection and no
    // frame.
    TSImage none = control(SelectionType::stNone);
    draw(none, 10, 10, 30, 30);
    EXPECT_FALSE(none.hasSelection());
    EXPECT_TRUE(none.displayed() == test::gradientPicture(100, 50));
}

TEST(TSImageTest, MagneticSelectionFollowsThePointer) {
    TSImage image = control(SelectionType::stMagnetic);
    image.mouseDown(MouseButton::Left, 10, 10);
    image.mouseMove(true, 30, 20);
    // Releasing a magnetic selection gives its centre: 10..30 across and 10..20 down give 20, 15.
    const auto centre = image.mouseUp(30, 20);
    ASSERT_TRUE(centre.has_value());
    EXPECT_EQ(*centre, (std::pair{20, 15}));
    EXPECT_EQ(image.hitCode(), TSImage::kMagnetic);
    // Without a button the selection is centred on the pointer, size kept, border respected.
    image.mouseMove(false, 50, 25);
    EXPECT_EQ(image.selection(), (SelectionRect{40, 20, 60, 30}));
    EXPECT_EQ(image.cursor(), C::Hidden);
    // Centred on 95, 48, the 20 by 10 box would span 85..105 and 43..53, so it is pushed back to
    // end at 99, 49 with its size kept.
    image.mouseMove(false, 95, 48);
    EXPECT_EQ(image.selection(), (SelectionRect{79, 39, 99, 49}));
    // A small one shows the move cursor.
    TSImage small = control(SelectionType::stMagnetic);
    // A 2 by 2 selection keeps the move cursor, where the 20 by 10 one hid the pointer.
    draw(small, 10, 10, 12, 12);
    small.mouseMove(false, 20, 20);
    EXPECT_EQ(small.cursor(), C::HandPoint);
    EXPECT_EQ(small.selection(), (SelectionRect{19, 19, 21, 21}));
}

}  // namespace
}  // namespace ambrel::imaging
