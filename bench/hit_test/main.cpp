// 1,000 projected quads of parts (scales, Z rotations, X and Y rotations in
// perspective) and 1,000,000 points: the engine's quad hit test against
// Boost.Geometry's within on the same quads as polygons. Then one input
// controller frame for a layer of 2,000 parts under a moving cursor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "../figure.h"
#include "parts/core/draw_state.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/hit_test.h"
#include "parts/core/input_controller.h"
#include "parts/core/key_state.h"

namespace {

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<float>;
using BoostPolygon = bg::model::polygon<BoostPoint>;
using partsengine::SPoint2;

constexpr int kQuads = 1000;
constexpr int kPoints = 1000000;
constexpr int kParts = 2000;

double Now()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Best of five rounds of the whole work.
template <class F>
double BestMs(F&& work)
{
    // The first run is not timed and warms the caches. The work runs six times in all, so it has
    // to bear repeating.
    work();
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const double start = Now();
        work();
        best = std::min(best, Now() - start);
    }
    return best;
}

struct SQuad {
    SPoint2 corners[4];
};

std::vector<SQuad> MakeQuads(std::mt19937& random)
{
    partsengine::CProjection projection;
    projection.Setup(1280, 720, 30);
    std::uniform_real_distribution<float> x(-500, 500), y(-300, 300), scale(0.5f, 2.0f), angle(-180, 180),
        tilt(-70, 70);
    std::uniform_int_distribution<int> side(20, 300), mode(1, 9), kind(0, 2);
    std::vector<SQuad> quads(kQuads);
    for (SQuad& quad : quads) {
        partsengine::SPartsDrawState state;
        state.SetProjection(projection);
        state.originMode = static_cast<uint8_t>(mode(random));
        // At most one tilt per quad: 0 leaves only the last rotation, 1 and 2 each add a tilt
        // about one other axis. At the limit of 70 degrees a side keeps about a third of its
        // length before perspective (cos 70 = 0.34).
        const int k = kind(random);
        state.transform.matrix = partsengine::SDrawTransform::MakeLocalMatrix(
            projection, x(random), y(random), scale(random), scale(random), k == 1 ? tilt(random) : 0,
            k == 2 ? tilt(random) : 0, angle(random));
        partsengine::ProjectedQuadCorners(state, side(random), side(random), quad.corners);
    }
    return quads;
}

// Parts as rectangles on a 1280 x 720 screen; each owns its controller.
class CBoxView : public partsengine::IPartsControllerView {
public:
    // The controller gets the address of this view, so the object must stay where it was built;
    // holding views through unique_ptr, as CBoxLink does, ensures that.
    CBoxView(int32_t number, int32_t x, int32_t y, int32_t w, int32_t h)
        : component(number, nullptr, nullptr, nullptr),
          x0(x),
          y0(y),
          width(w),
          height(h),
          controller(std::make_shared<partsengine::CPartsController>(this))
    {
        component.Model().clickAllowed = true;
    }
    // The controller is shared, so it may outlive this view; it is detached while the view's
    // members still exist.
    ~CBoxView() override { controller->DetachView(); }
    void SetState(int32_t) override {}
    void PlayOnCursorSound() override {}
    void PlayClickSound() override {}
    partsengine::CGUIComponent* GetComponent() override { return &component; }
    // The left and top edges count, the right and bottom do not: with x0 = 100 and width = 16, x
    // from 100 to 115 hits and 116 misses. A box of zero size is never hit.
    bool HitTest(int32_t x, int32_t y, int32_t) override
    {
        return x >= x0 && y >= y0 && x - x0 < width && y - y0 < height;
    }
    bool IsClickNumberOn() override { return true; }

    partsengine::CGUIComponent component;
    int32_t x0, y0, width, height;
    std::shared_ptr<partsengine::CPartsController> controller;
};

class CBoxLink : public partsengine::IPartsControllerLink {
public:
    // The box starts at zero size and so takes no hits until SetHitArea gives it one. A second
    // call replaces aux, which destroys the earlier view and detaches its controller.
    std::shared_ptr<partsengine::CPartsController> AttachAuxiliary(partsengine::CGUIComponent& part) override
    {
        aux = std::make_unique<CBoxView>(part.GetNumber(), 0, 0, 0, 0);
        return aux->controller;
    }
    // Needs AttachAuxiliary to have run, since aux is null before that.
    void SetHitArea(partsengine::CGUIComponent&, int32_t w, int32_t h) override
    {
        aux->width = w;
        aux->height = h;
    }
    // Relies on InputFrameMs adding the views in number order from 1: part 1 is views[0], part
    // 2,000 is views[1999]. Other numbers would index outside the vector.
    void CollectControllers(partsengine::CGUIComponent& part, partsengine::ControllerList& a,
                            partsengine::ControllerList&) override
    {
        // The view of a part is found from the part in the engine; here by number.
        a.push_back(views[static_cast<size_t>(part.GetNumber() - 1)]->controller);
    }
    std::unique_ptr<CBoxView> aux;
    std::vector<std::unique_ptr<CBoxView>> views;
};

// Reports an active window, no keys and a still wheel, so the position in x and y is the one input
// that changes between frames.
class CMovingCursor : public partsengine::IPartsInput {
public:
    bool Connect() override { return true; }
    bool GetCursorPos(int32_t& px, int32_t& py) override
    {
        px = x;
        py = y;
        return true;
    }
    bool IsWindowActive() override { return true; }
    bool IsKeyDown(int32_t) override { return false; }
    bool GetWheel(int32_t& f, int32_t& b) override
    {
        f = b = 0;
        return true;
    }
    void EnableInputMethod() override {}
    std::string GetInputText() override { return {}; }
    int32_t x = 0, y = 0;
};

double InputFrameMs()
{
    partsengine::SetPartsScreenSize(1280, 720);
    CBoxLink link;
    CMovingCursor cursor;
    // The link and the cursor are locals handed over by address, so both registrations are cleared
    // again before this function returns.
    partsengine::SetPartsControllerLink(&link);
    partsengine::SetPartsInput(&cursor);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> px(0, 1200), py(0, 680), side(16, 120);
    for (int i = 0; i < kParts; ++i) {
        link.views.push_back(
            std::make_unique<CBoxView>(i + 1, px(random), py(random), side(random), side(random)));
    }
    // Sized once and not grown afterwards, because pointers holds the addresses of its elements.
    std::vector<partsengine::SPartsSortKey> keys(kParts);
    std::vector<partsengine::SPartsSortKey*> pointers;
    for (int i = 0; i < kParts; ++i) {
        keys[static_cast<size_t>(i)].part = &link.views[static_cast<size_t>(i)]->component;
        pointers.push_back(&keys[static_cast<size_t>(i)]);
    }
    auto auxPart = std::make_shared<partsengine::CGUIComponent>(1000010000, nullptr, nullptr, nullptr);
    partsengine::CGUIInputController layer(auxPart);
    layer.Start();
    constexpr int kFrames = 200;
    int frame = 0;
    // The frame counter lives outside the lambda, so each run carries on along the cursor's path
    // instead of repeating it: frame 200, the first of the second run, is at x = 1400 % 1280 = 120
    // and y = 600.
    const double ms = BestMs([&] {
        for (int i = 0; i < kFrames; ++i, ++frame) {
            cursor.x = (frame * 7) % 1280;
            cursor.y = (frame * 3) % 720;
            layer.Update(16, pointers);
        }
    });
    partsengine::SetPartsInput(nullptr);
    partsengine::SetPartsControllerLink(nullptr);
    return ms / kFrames;
}

}  // namespace

int main()
{
    std::mt19937 random(1);
    const std::vector<SQuad> quads = MakeQuads(random);
    std::vector<BoostPolygon> polygons(quads.size());
    for (size_t i = 0; i < quads.size(); ++i) {
        const SPoint2* c = quads[i].corners;
        // The corners come in rows, so the outline is 0, 1, 3, 2; taking them in index order would
        // give a crossed bow tie. Corner 0 comes again at the end because the ring is closed by
        // default.
        for (int k : {0, 1, 3, 2, 0}) {
            bg::append(polygons[i].outer(), BoostPoint(c[k].x, c[k].y));
        }
        // The polygon type expects a clockwise ring by default; this reverses a ring that runs the
        // other way.
        bg::correct(polygons[i]);
    }
    std::uniform_int_distribution<int32_t> x(-640, 640), y(-360, 360);
    std::vector<std::pair<int32_t, int32_t>> points(kPoints);
    for (auto& p : points) {
        p = {x(random), y(random)};
    }

    // Printing the counts at the end keeps the compiler from dropping the loops as unused work.
    // Boost's within leaves out points on the border, so the two counts need not be equal.
    long oursHits = 0, peerHits = 0;
    const double ours = BestMs([&] {
        long hits = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            hits +=
                partsengine::HitTestQuadPoints(points[i].first, points[i].second, quads[i % kQuads].corners);
        }
        oursHits = hits;
    });
    const double peer = BestMs([&] {
        long hits = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const BoostPoint p(static_cast<float>(points[i].first), static_cast<float>(points[i].second));
            hits += bg::within(p, polygons[i % kQuads]);
        }
        peerHits = hits;
    });
    std::printf("hits: ours %ld, Boost.Geometry %ld of %d points\n", oursHits, peerHits, kPoints);
    bench::PrintTimeFigure("hit_test.quad_points_vs_boost_within", ours, peer, "<=1.2");
    std::printf("hit test ours/Boost.Geometry: %.3f\n", ours / peer);

    const double frameMs = InputFrameMs();
    // No peer: the figure is the frame's own time against its budget.
    std::printf("figure hit_test.input_update_2000_parts %.3fms - %.3f <=1\n", frameMs, frameMs);
    std::printf("input controller update, %d parts: %.3f ms per frame\n", kParts, frameMs);
    return 0;
}
