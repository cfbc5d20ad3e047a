// A stand-in for a motion object's skinned meshes: it answers as told and
// logs what it is asked into the log it is given (the recording device's, so
// the order against the device's own draws shows).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine3d/models/motion_object.h"

namespace motiontest {

class CRecordingMeshes final : public lumboengine::ISkinnedMeshes {
public:
    // The defaults describe opaque meshes for which everything succeeds; a test changes just the
    // answers it is about.
    struct SAnswers {
        bool create = true;
        bool buffers = true;
        bool readyToDraw = true;
        bool draw = true;
        bool translucent = false;
        uintptr_t batchKey = 0;
        // Passes any mesh draws in.
        std::vector<int> passes = {lumboengine::kPassOpaque, lumboengine::kPassZMap};
    };

    // Both are kept by reference: a test can change an answer after handing the meshes over, and
    // the answers and the log must outlive this object.
    CRecordingMeshes(SAnswers& answers, std::vector<std::string>& log) : answers_(answers), log_(log) {}

    // The owner is kept even when the answer is a failure.
    bool Create(lumboengine::CPolyData&, const lumboengine::SMeshOwnerState* owner,
                lumboengine::CResourceManager*, void*) override
    {
        owner_ = owner;
        log_.push_back("meshes create");
        return answers_.create;
    }
    bool CreateBuffers(IGraphEngine*) override
    {
        log_.push_back("meshes buffers");
        return answers_.buffers;
    }
    bool IsReadyToDraw() override { return answers_.readyToDraw; }
    // Queries such as this one leave no line in the log, so tests can compare the logged actions
    // without counting how often they are asked.
    bool AnyDrawsInPass(int pass) override
    {
        return std::find(answers_.passes.begin(), answers_.passes.end(), pass) != answers_.passes.end();
    }
    // The bone count is read through the owner at the moment of drawing, so the line shows whether
    // the palette was set by then; with no owner or no bones it is 0.
    bool Draw(int pass, lumboengine::CRenderParam&, IGraphEngine*) override
    {
        log_.push_back("meshes draw " + std::to_string(pass) + " palette " +
                       std::to_string(owner_ && owner_->bones ? owner_->bones->GetCount() : 0));
        return answers_.draw;
    }
    bool DrawShadow(const lumboengine::SShadowDraw&, IGraphEngine*) override
    {
        log_.push_back("meshes shadow");
        return true;
    }
    bool IsTranslucent() override { return answers_.translucent; }
    uintptr_t GetBatchKey(int) override { return answers_.batchKey; }
    // std::to_string writes six decimals, so 16 ms is logged as "meshes scroll 16.000000".
    void ScrollTextures(float ms) override { log_.push_back("meshes scroll " + std::to_string(ms)); }
    lumboengine::AnimatedMeshes Animated() override { return {}; }
    // Forgets the owner, so a draw after this logs a palette of 0 instead of reading through a
    // stale pointer.
    void Release() override
    {
        owner_ = nullptr;
        log_.push_back("meshes release");
    }

private:
    SAnswers& answers_;
    std::vector<std::string>& log_;
    const lumboengine::SMeshOwnerState* owner_ = nullptr;
};

}  // namespace motiontest
