/*
 * Works out where the window goes and how large its client area is, by arithmetic on its arguments
 * alone; nothing is kept between calls. For a dragged frame, EdgeFromMove tells which edge moved
 * between two rectangles, and ApplyAspectRule corrects the rectangle in place through CAspect. For
 * placing, PlanPlacement makes one try, ShouldRetryAtSubView says whether a second one with the
 * sub-view size is due, and PlacementResult turns the outcome into a code. PullBackOnScreen stands
 * apart and moves or shrinks a window that lies past the screen.
 */
#include "mainsystem/window_size.h"

#include <algorithm>
#include <cstdint>

namespace mainwindow {

namespace {

// Products of sizes in 64 bits: a view of 100000 pixels by a client of as many
// would wrap 32.
int Scaled(int value, int numerator, int denominator)
{
    // The quotient is cut toward zero, so a width of 1000 in a 1280 by 720 view gives a height of
    // 562, not 562.5. The denominator must not be 0; callers check their sizes first.
    return static_cast<int>(static_cast<std::int64_t>(value) * numerator / denominator);
}

enum class Side { Left, Top, Right, Bottom };

int& SideOf(SEdges& rect, Side side)
{
    switch (side) {
        case Side::Left:
            return rect.left;
        case Side::Top:
            return rect.top;
        case Side::Right:
            return rect.right;
        default:
            return rect.bottom;
    }
}

// Edits the caller's rectangle through a reference, so it must not outlive it. The view sizes
// serve as divisors and must be at least 1, which ApplyAspectRule checks beforehand.
class CAspect {
public:
    CAspect(SEdges& rect, int viewWidth, int viewHeight, const SSizingLimits& limits)
        : rect_(rect), w_(viewWidth), h_(viewHeight), limits_(limits)
    {
    }

    int ClientWidth() const { return rect_.Width() - limits_.frameWidth; }
    int ClientHeight() const { return rect_.Height() - limits_.frameHeight; }
    // True when the width asks for at least the present height, so a corner drag grows the lagging
    // side. A 1000 by 500 client with a 1280 by 720 view asks for 562 rows: the width leads.
    bool WidthLeads() const { return Scaled(ClientWidth(), h_, w_) >= ClientHeight(); }

    // The client height follows the width by moving `moved` (top or bottom); past
    // the tracking limit the width gives way on `correction` (left or right).
    void HeightFromWidth(Side moved, Side correction)
    {
        const int clientWidth = ClientWidth();
        int height = Scaled(clientWidth, h_, w_) + limits_.frameHeight;
        if (height > limits_.maxTrackHeight) {
            height = limits_.maxTrackHeight;
            const int reduced = Scaled(height - limits_.frameHeight, w_, h_);
            const int difference = clientWidth - reduced;
            // Either side moves inward. With a 1280 by 720 view, a client 2000 wide, a frame
            // height of 39 and a limit of 1000, the wanted 1164 is cut to 1000, the client width
            // becomes 1708 and the side moves by 292.
            SideOf(rect_, correction) += correction == Side::Left ? difference : -difference;
        }
        if (moved == Side::Bottom) {
            rect_.bottom = rect_.top + height;
        } else {
            // The bottom edge is the anchor here, so the top can end above the desktop; corner
            // drags call KeepTopInside afterwards.
            rect_.top = rect_.bottom - height;
        }
    }

    // The same rule with the axes exchanged; past the tracking limit the height gives way at the
    // top or bottom.
    void WidthFromHeight(Side moved, Side correction)
    {
        const int clientHeight = ClientHeight();
        int width = Scaled(clientHeight, w_, h_) + limits_.frameWidth;
        if (width > limits_.maxTrackWidth) {
            width = limits_.maxTrackWidth;
            const int reduced = Scaled(width - limits_.frameWidth, h_, w_);
            const int difference = clientHeight - reduced;
            SideOf(rect_, correction) += correction == Side::Top ? difference : -difference;
        }
        if (moved == Side::Right) {
            rect_.right = rect_.left + width;
        } else {
            rect_.left = rect_.right - width;
        }
    }

    // Shifts both edges by the same amount, since moving the top alone would change the height and
    // lose the shape just set.
    void KeepTopInside()
    {
        if (rect_.top < limits_.virtualTop) {
            const int shift = limits_.virtualTop - rect_.top;
            rect_.top += shift;
            rect_.bottom += shift;
        }
    }

    void KeepLeftInside()
    {
        if (rect_.left < limits_.virtualLeft) {
            const int shift = limits_.virtualLeft - rect_.left;
            rect_.left += shift;
            rect_.right += shift;
        }
    }

private:
    SEdges& rect_;
    int w_;
    int h_;
    const SSizingLimits& limits_;
};

}  // namespace

SizingEdge EdgeFromMove(const SEdges& before, const SEdges& after)
{
    const bool left = before.left != after.left;
    const bool right = before.right != after.right;
    const bool top = before.top != after.top;
    const bool bottom = before.bottom != after.bottom;
    // A window moved whole keeps its size.
    if (before.Width() == after.Width() && before.Height() == after.Height()) {
        return SizingEdge::None;
    }
    const bool horizontal = before.Width() != after.Width();
    const bool vertical = before.Height() != after.Height();
    const bool useLeft = horizontal && left && !right;
    // Also taken when both sides moved and the width changed: going from 0..100 to 10..100 gives
    // left, but to 10..120 gives right.
    const bool useRight = horizontal && !useLeft;
    const bool useTop = vertical && top && !bottom;
    const bool useBottom = vertical && !useTop;
    if (useTop) {
        return useLeft ? SizingEdge::TopLeft : (useRight ? SizingEdge::TopRight : SizingEdge::Top);
    }
    if (useBottom) {
        return useLeft ? SizingEdge::BottomLeft : (useRight ? SizingEdge::BottomRight : SizingEdge::Bottom);
    }
    return useLeft ? SizingEdge::Left : SizingEdge::Right;
}

bool ApplyAspectRule(SEdges& rect, SizingEdge edge, int viewWidth, int viewHeight,
                     const SSizingLimits& limits)
{
    if (viewWidth < 1 || viewHeight < 1 || edge == SizingEdge::None) {
        return false;
    }
    // A rectangle past the desktop's corner is shifted whole, keeping its size, before shaping,
    // because the single-edge cases below anchor on the top or left.
    if (rect.top < limits.virtualTop) {
        rect.bottom += limits.virtualTop - rect.top;
        rect.top = limits.virtualTop;
    }
    if (rect.left < limits.virtualLeft) {
        rect.right += limits.virtualLeft - rect.left;
        rect.left = limits.virtualLeft;
    }
    CAspect aspect(rect, viewWidth, viewHeight, limits);
    const bool widthLeads = aspect.WidthLeads();
    switch (edge) {
        // A single edge sets its own axis; the other follows at the bottom or right. The dragged
        // edge gives way at the tracking limit.
        case SizingEdge::Left:
            aspect.HeightFromWidth(Side::Bottom, Side::Left);
            break;
        case SizingEdge::Right:
            aspect.HeightFromWidth(Side::Bottom, Side::Right);
            break;
        case SizingEdge::Top:
            aspect.WidthFromHeight(Side::Right, Side::Top);
            break;
        case SizingEdge::Bottom:
            aspect.WidthFromHeight(Side::Right, Side::Bottom);
            break;
        // At a corner the leading axis sets the size of the other. An edge recomputed at the top
        // or left may cross the desktop's corner, so the matching Keep call follows it; the bottom
        // and right need none.
        case SizingEdge::TopLeft:
            if (widthLeads) {
                aspect.HeightFromWidth(Side::Top, Side::Left);
                aspect.KeepTopInside();
            } else {
                aspect.WidthFromHeight(Side::Left, Side::Top);
                aspect.KeepLeftInside();
            }
            break;
        case SizingEdge::TopRight:
            if (!widthLeads) {
                aspect.WidthFromHeight(Side::Right, Side::Top);
            } else {
                aspect.HeightFromWidth(Side::Top, Side::Right);
                aspect.KeepTopInside();
            }
            break;
        case SizingEdge::BottomLeft:
            if (widthLeads) {
                aspect.HeightFromWidth(Side::Bottom, Side::Left);
            } else {
                aspect.WidthFromHeight(Side::Left, Side::Bottom);
                aspect.KeepLeftInside();
            }
            break;
        case SizingEdge::BottomRight:
            if (!widthLeads) {
                aspect.WidthFromHeight(Side::Right, Side::Bottom);
            } else {
                aspect.HeightFromWidth(Side::Bottom, Side::Right);
            }
            break;
        default:
            return false;
    }
    return true;
}

namespace {

// Shrinks a remembered client size, keeping its shape, until the window with
// its frame fits the screen; a size that fits stays as it is.
void FitToScreen(const SPlacementState& state, int& width, int& height)
{
    const int roomWidth = state.screenWidth - state.frameWidth;
    const int roomHeight = state.screenHeight - state.frameHeight;
    if (roomWidth <= 0 || roomHeight <= 0 || (width <= roomWidth && height <= roomHeight)) {
        return;
    }
    // Whichever side is tighter sets the size; the other follows in proportion.
    if (static_cast<std::int64_t>(width) * roomHeight > static_cast<std::int64_t>(height) * roomWidth) {
        height = std::max(1, Scaled(height, roomWidth, width));
        width = roomWidth;
    } else {
        // The width is computed before the height is overwritten. A 2560 by 1440 client in a room
        // of 1904 by 1041 comes here and becomes 1850 by 1041.
        width = std::max(1, Scaled(width, roomHeight, height));
        height = roomHeight;
    }
}

}  // namespace

SPlacement PlanPlacement(const SPlacementState& state, const SPlacementRequest& request)
{
    const bool saved = request.useSaved && state.savedWidth > 0 && state.savedHeight > 0;
    // Where the window stood is remembered even when its size was the
    // engine's own (only a size of the player's is): it comes back there.
    const bool savedPlace = saved || (request.useSaved && (state.savedX != -1 || state.savedY != -1));
    SPlacement placement;
    // The order of the branches is the precedence: full screen keeps the present client size, and
    // a saved size wins over the sub-view even on a second try.
    if (state.fullScreen) {
        placement.clientWidth = state.clientWidth;
        placement.clientHeight = state.clientHeight;
    } else if (request.sizeGiven) {
        placement.clientWidth = request.width;
        placement.clientHeight = request.height;
    } else if (saved) {
        placement.clientWidth = state.savedWidth;
        placement.clientHeight = state.savedHeight;
        FitToScreen(state, placement.clientWidth, placement.clientHeight);
    } else if (request.secondTry) {
        placement.clientWidth = state.subViewWidth;
        placement.clientHeight = state.subViewHeight;
    } else {
        placement.clientWidth = state.viewWidth;
        placement.clientHeight = state.viewHeight;
    }
    placement.width = state.frameWidth + placement.clientWidth;
    placement.height = state.frameHeight + placement.clientHeight;
    if (state.fullScreen) {
        placement.x = 0;
        placement.y = 0;
    } else if (request.sizeGiven) {
        placement.x = request.x;
        placement.y = request.y;
    } else if (savedPlace) {
        // Another screen, or a smaller one, since: the window comes back onto it.
        placement.x = state.savedX;
        placement.y = state.savedY;
        if (state.screenWidth > 0 && state.screenHeight > 0) {
            // The upper bound is kept from falling below the lower one, as std::clamp requires, so
            // a window wider than the screen starts at its left edge. On a screen from 0 to 1920,
            // a window 800 wide saved at 2500 comes back at 1120.
            placement.x =
                std::clamp(placement.x, state.screenX,
                           std::max(state.screenX, state.screenX + state.screenWidth - placement.width));
            placement.y =
                std::clamp(placement.y, state.screenY,
                           std::max(state.screenY, state.screenY + state.screenHeight - placement.height));
        }
    } else {
        placement.x = (state.screenWidth - placement.width) / 2;
        placement.y = (state.screenHeight - placement.height) / 2;
    }
    // A title bar above the screen could never be reached again.
    if (placement.y < 0) {
        placement.y = 0;
    }
    const bool fits = placement.width <= state.screenWidth && placement.height <= state.screenHeight;
    // A saved position without a saved size does not count by itself; the window then has to fit.
    placement.placed = request.sizeGiven || saved || state.fullScreen || fits;
    return placement;
}

SEdges PullBackOnScreen(const SEdges& client, const SEdges& frame, const SEdges& screen, int shapeWidth,
                        int shapeHeight, int extraHeight)
{
    // `frame` holds the four border thicknesses, not a rectangle, so opposite sides are added.
    const int frameWidth = frame.left + frame.right;
    const int frameHeight = frame.top + frame.bottom;
    const int roomWidth = screen.Width() - frameWidth;
    const int roomHeight = screen.Height() - frameHeight;
    if (roomWidth <= 0 || roomHeight <= 0) {
        return client;
    }
    int width = client.Width();
    int height = client.Height();
    if (width > roomWidth || height > roomHeight) {
        const int shapedRoom = roomHeight - std::max(extraHeight, 0);
        // The old size plays no part here, so a tall, narrow window can come out wider. With room
        // for 1904 by 1041, a 16 by 9 shape and no extra rows, the result is 1850 by 1040.
        if (shapeWidth > 0 && shapeHeight > 0 && shapedRoom > 0) {
            // The largest client of the view's shape the screen holds.
            width = std::min(roomWidth, Scaled(shapeWidth, shapedRoom, shapeHeight));
            height = Scaled(shapeHeight, width, shapeWidth);
            if (height > shapedRoom) {
                height = shapedRoom;
                width = Scaled(shapeWidth, height, shapeHeight);
            }
            width = std::max(width, 1);
            height = std::max(height, 1) + std::max(extraHeight, 0);
        } else {
            width = std::min(width, roomWidth);
            height = std::min(height, roomHeight);
        }
    }
    const int outerWidth = width + frameWidth;
    const int outerHeight = height + frameHeight;
    // Clamping works on the outer corner, so the frame's left and top are subtracted here and
    // added back in the result.
    const int left =
        std::clamp(client.left - frame.left, screen.left, std::max(screen.left, screen.right - outerWidth));
    const int top =
        std::clamp(client.top - frame.top, screen.top, std::max(screen.top, screen.bottom - outerHeight));
    return {left + frame.left, top + frame.top, left + frame.left + width, top + frame.top + height};
}

bool ShouldRetryAtSubView(const SPlacement& first, const SPlacementState& state,
                          const SPlacementRequest& request, float scale)
{
    return !first.placed && scale == 1.0f && !request.secondTry &&
           !(state.subViewWidth == 0 && state.subViewHeight == 0);
}

int PlacementResult(const SPlacement& placement, bool secondTry)
{
    // Tested first, so a second try that does not fit gives 2 as well.
    if (!placement.placed) {
        return 2;
    }
    return secondTry ? 1 : 0;
}

}  // namespace mainwindow
