// 10,000 parts in one layer (100 parents of 99 children, every tenth part
// rotated) updated once per frame by the engine's frame, against the same
// fold, keys and sort over a plain array.
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "../figure.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/core/gui_engine.h"
#include "parts/core/projection.h"
#include "reference.h"

namespace {

constexpr int kParents = 100;
constexpr int kChildren = 99;
constexpr int kFrames = 200;

double Now()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct SPlacement {
    float x, y, rotation;
    int32_t z;
};

// Spreads parts over the screen by index alone, so each run builds the same scene. Index 40 gives
// x = 1480 % 1280 = 200, y = 2120 % 720 = 680, rotation 15 and z = 5. The seven z values repeat
// often, so the sort also has to use its later keys.
SPlacement PlaceOf(int index)
{
    return {static_cast<float>(index * 37 % 1280), static_cast<float>(index * 53 % 720),
            index % 10 == 0 ? 15.0f : 0.0f, index % 7};
}

// Answers milliseconds per frame: five unmeasured calls first, then five rounds of 40 frames, of
// which the lowest average counts. A round slowed by other work on the machine is thus dropped.
template <class F>
double BestMs(F&& frame)
{
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const double start = Now();
        for (int i = 0; i < kFrames / 5; ++i) {
            frame();
        }
        best = std::min(best, (Now() - start) / (kFrames / 5));
    }
    return best;
}

}  // namespace

int main()
{
    partsengine::SetPartsScreenSize(1280, 720);
    partsengine::CreateDefaultProjection(1280, 720);

    partsengine::CGUIEngine engine;
    partsengine::CGUIControllerStack& stack = engine.MainScene().Stack();
    stack.PushLayer(2, 1, -1);
    std::vector<bench::SPlainPart> plain;
    plain.reserve(kParents * (kChildren + 1));
    int index = 0;
    for (int p = 0; p < kParents; ++p) {
        // Each parent takes a block of 100 numbers: 10000 with children 10001 to 10099, then 10100
        // and so on, so no number is used twice.
        const int32_t parentNumber = 10000 + p * 100;
        auto parent = stack.GetComponent(parentNumber);
        // Taken before the parent is pushed at c = -1, so it is the parent's own index. The parent
        // then precedes its children in the array, which ReferenceFrame relies on.
        const int32_t parentIndex = static_cast<int32_t>(plain.size());
        for (int c = -1; c < kChildren; ++c) {
            const int32_t number = c < 0 ? parentNumber : parentNumber + 1 + c;
            auto part = stack.GetComponent(number);
            if (c >= 0) {
                parent->AddChild(number);
            }
            const SPlacement at = PlaceOf(index++);
            // Children get an eighth of the spread, under 160 by 90, as an offset from their
            // parent.
            part->SetPos(c < 0 ? at.x : at.x / 8, c < 0 ? at.y : at.y / 8);
            part->Model().rotation[2] = at.rotation;
            part->Model().z = at.z;
            bench::SPlainPart entry;
            entry.parent = c < 0 ? -1 : parentIndex;
            entry.z = at.z;
            // Read back from the part rather than from the placement, so both sides fold the
            // position the engine reports.
            entry.parameters.x = part->GetPosX();
            entry.parameters.y = part->GetPosY();
            entry.parameters.rotationZ = at.rotation;
            plain.push_back(entry);
        }
    }
    const partsengine::CProjection& projection = stack.FindLayerByRoot(1)->GetRoot()->Model().projection;
    // ReferenceFrame projects through each state before it folds, so its first frame needs a
    // projection already in place.
    for (auto& entry : plain) {
        entry.state.SetProjection(projection);
    }

    const double ours = BestMs([&] { engine.Update(16, 16, true, 1.0f, 1.0f); });
    std::vector<int32_t> order;
    const double reference = BestMs([&] { bench::ReferenceFrame(plain, order); });
    // Guards the comparison: if the layer had sorted fewer or more than the 10,000 parts, the two
    // times would not be for the same work.
    const size_t keys = stack.FindLayerByRoot(1)->GetSortedKeys().size();
    if (keys != plain.size()) {
        std::fprintf(stderr, "the layer sorted %zu parts, not %zu\n", keys, plain.size());
        return 1;
    }
    const double ratio = reference > 0 ? ours / reference : 0;
    std::printf("parts update: %.3f ms per frame (reference %.3f ms)\n", ours, reference);
    std::printf("parts update ours/reference: %.2f\n", ratio);
    bench::PrintTimeFigure("parts_update.frame", ours, reference, "<=2.5");
    return 0;
}
