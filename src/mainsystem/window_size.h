// Where the window goes and how big it is: the placement rule and the aspect
// rule that keeps the view's shape while the frame is dragged.
#pragma once

#include <cstdint>

namespace mainwindow {

struct SEdges {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const SEdges&) const = default;
};

// The edge being dragged, numbered as the host's sizing message numbers them.
enum class SizingEdge {
    None = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    TopLeft = 4,
    TopRight = 5,
    Bottom = 6,
    BottomLeft = 7,
    BottomRight = 8
};

// The edge whose sides moved between two window rectangles; None for a move
// (or no change), where every side moved by the same amount.
SizingEdge EdgeFromMove(const SEdges& before, const SEdges& after);

struct SSizingLimits {
    // Frame width and height around the client area.
    int frameWidth = 0;
    int frameHeight = 0;
    // The top-left corner of the whole desktop.
    int virtualLeft = 0;
    int virtualTop = 0;
    // The largest window the frame may be dragged to.
    int maxTrackWidth = 0;
    int maxTrackHeight = 0;
};

// Adjusts a dragged window rectangle so that its client area keeps the view's
// shape; false (rectangle unchanged) when the view has no size.
bool ApplyAspectRule(SEdges& rect, SizingEdge edge, int viewWidth, int viewHeight,
                     const SSizingLimits& limits);

// What the placement rule needs to know of the window and its screen.
struct SPlacementState {
    bool fullScreen = false;
    // Outer size minus client size.
    int frameWidth = 0;
    int frameHeight = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    int viewWidth = 0;
    int viewHeight = 0;
    int subViewWidth = 0;
    int subViewHeight = 0;
    // The screen the window is on, in desktop coordinates.
    int screenX = 0;
    int screenY = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    // The saved placement: a size the player gave the window (0 by 0 when the
    // size was the engine's) and where it was (-1, -1 when it never stood
    // anywhere). It is fitted to the screen (shrunk in its shape, moved onto
    // it) when used.
    int savedX = -1;
    int savedY = -1;
    int savedWidth = 0;
    int savedHeight = 0;
};

struct SPlacementRequest {
    bool useSaved = false;
    bool sizeGiven = false;
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    bool secondTry = false;
};

struct SPlacement {
    // The outer rectangle's corner and size, and the client size inside.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    bool placed = false;
};

// Where a window that lies past the screen's edges goes: the client rectangle
// (desktop coordinates) that brings the whole window, frame included, onto the
// screen. A window larger than the screen is shrunk: in the shape given
// (shapeWidth : shapeHeight, the view's, which the window manager keeps), or
// side by side when the shape is 0 by 0. `extraHeight` rows at the top of the
// client area (a bar above the picture) keep their height and are not part of
// the shape. A window on the screen keeps its rectangle.
SEdges PullBackOnScreen(const SEdges& client, const SEdges& frame, const SEdges& screen, int shapeWidth,
                        int shapeHeight, int extraHeight = 0);

// One try of the placement rule.
SPlacement PlanPlacement(const SPlacementState& state, const SPlacementRequest& request);
// The second try when the first does not fit at full scale: the sub-view size
// from the corner; only when the scale is exactly 1.0, on the first try and with
// a sub-view size.
bool ShouldRetryAtSubView(const SPlacement& first, const SPlacementState& state,
                          const SPlacementRequest& request, float scale);
// 0 placed on the first try, 1 on the second, 2 set although it does not fit.
int PlacementResult(const SPlacement& placement, bool secondTry);

}  // namespace mainwindow
