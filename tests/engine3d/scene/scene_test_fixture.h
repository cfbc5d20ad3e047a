// A resource manager over an archive in memory with the scene factory, a
// texture manager, a running job thread, an instance list over the fake
// services and a recording collision world; engine error reports are read
// through the notice recorder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/worker_thread.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/core/resource_test_fixture.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/scene/instance_list.h"
#include "engine3d/scene/scene_fakes.h"

namespace scenetest {

class CInstanceFixture : public resourcetest::CResourceFixture {
protected:
    CInstanceFixture()
    {
        resources_ = MakeManager(false);
        resources_->SetObjectFactory(&sceneFactory_);
        textures_ = std::make_unique<lumboengine::CTextureManager>(*resources_);
        EXPECT_TRUE(jobs_.Start());
        list_ = std::make_unique<lumboengine::CInstanceList>(services_, &jobs_);
        // Reports an earlier test of the program left queued are not this test's.
        TakeErrors();
    }
    ~CInstanceFixture() override
    {
        list_.reset();
        jobs_.WaitIdle();
        jobs_.Stop();
    }

    // A model in the archive that the factory makes from its description.
    void AddModel(const std::string& name, SModelSpec spec = {})
    {
        AddZlb(lumboengine::GetPolFileName(name), {1, 2, 3, 4});
        sceneFactory_.AddModel(name, std::move(spec));
    }
    // A motion file whose motion has the track count.
    void AddMotion(const std::string& folder, const std::string& motion, uint8_t tracks = 2)
    {
        AddZlb(lumboengine::GetMotionFileName(folder, motion), {tracks});
    }

    std::shared_ptr<lumboengine::CInstance> MakeInstance(uint32_t kind, bool threaded)
    {
        list_->SetThreaded(threaded);
        const int32_t number = list_->Add(&collision_);
        std::shared_ptr<lumboengine::CInstance> instance = list_->Get(number);
        instance->kind = kind;
        return instance;
    }

    bool Load(lumboengine::CInstance& instance, const std::string& name)
    {
        return instance.Load(name, *textures_, *resources_);
    }

    // The engine error texts reported since the last call.
    std::vector<std::string> TakeErrors()
    {
        {
            lumboengine::CDeferredErrorScope flush;
        }
        std::vector<std::string> texts = notices_.Texts();
        std::vector<std::string> fresh(texts.begin() + static_cast<std::ptrdiff_t>(seenNotices_),
                                       texts.end());
        seenNotices_ = texts.size();
        return fresh;
    }

    engine3dtest::CNoticeRecorder notices_;
    size_t seenNotices_ = 0;
    CSceneFactory sceneFactory_;
    CFakeServices services_;
    CRecordingCollisionWorld collision_;
    std::unique_ptr<lumboengine::CResourceManager> resources_;
    std::unique_ptr<lumboengine::CTextureManager> textures_;
    thread::CWorkerQueueThread jobs_;
    std::unique_ptr<lumboengine::CInstanceList> list_;
};

}  // namespace scenetest
