// A scene renderer that records what the scene asks of it and builds real
// instance views over recording draw objects; its init, build and draw
// failures are switched on by the test. The scene parts around it hand out
// the fake instance services and a recording collision world.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine3d/scene/instance_view.h"
#include "engine3d/scene/recording_draw_objects.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_fakes.h"

namespace scenetest {

// Kept outside the renderer, so a test can set failures before the scene makes its renderer and
// can still read the calls after the renderer is gone.
struct SRendererScript {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::atomic<bool> failInit{false};
    std::atomic<bool> failBuild{false};
    std::atomic<bool> failDraw{false};
    // A surface texture that is not ready yet.
    std::atomic<bool> texturePending{false};
    std::atomic<int> alive{0};

    void Add(const std::string& call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
};

// Init has to come first: BuildInstanceViews and IsLoading reach the instances through the scene
// pointer stored there.
class CRecordingRenderer final : public ISceneRenderer {
public:
    CRecordingRenderer(SRendererScript& script, IDrawObjectFactory& factory)
        : script_(script), factory_(factory)
    {
        ++script_.alive;
    }
    ~CRecordingRenderer() override
    {
        // The views go before the count drops, so a count of zero also means that their draw
        // objects have been deleted.
        views_.reset();
        --script_.alive;
    }

    bool Init(CScene& scene, IGraphEngine* graph) override
    {
        // Scene and graph engine are stored even when the switch makes Init fail.
        scene_ = &scene;
        graph_ = graph;
        script_.Add(graph != nullptr ? "init" : "init without graph engine");
        return !script_.failInit;
    }
    void SetThreadedLoading(bool threaded) override
    {
        script_.Add(threaded ? "threaded" : "not threaded");
        // The setting may arrive before there are views. It is remembered here and handed to the
        // list when BuildInstanceViews makes it.
        threaded_ = threaded;
        if (views_) {
            views_->SetThreaded(threaded);
        }
    }
    bool BuildInstanceViews(int32_t elapsedMs, thread::CWorkerQueueThread* jobs, CTextureManager& textures,
                            CResourceManager& resources) override
    {
        script_.Add("build " + std::to_string(elapsedMs));
        // A switched-on failure leaves before the list is made or touched, so views from an
        // earlier build stay as they were.
        if (script_.failBuild) {
            return false;
        }
        // The list is made on the first build and keeps the job thread and textures of that call;
        // the ones passed to later builds are used again only after ResetDeviceObjects has dropped
        // the list.
        if (!views_) {
            views_ = std::make_unique<CInstanceViewList>(factory_, textures, jobs);
            views_->SetThreaded(threaded_);
        }
        CInstanceList& instances = *scene_->GetInstances();
        const SceneOptions& options = scene_->settings.options;
        SViewFrame frame;
        frame.elapsedMs = elapsedMs;
        frame.graph = graph_;
        // The steps run in this order and the first one to fail ends the chain, so a failed Create
        // means no camera or build calls in the record.
        return views_->Create(instances, options, resources, nullptr, graph_) &&
               views_->BuildCameras(instances, &scene_->camera) && views_->EarlyBuild(instances) &&
               views_->Build(instances, frame, options);
    }
    bool DrawView() override
    {
        script_.Add("draw");
        return !script_.failDraw;
    }
    void ReleaseDeviceObjects() override { script_.Add("release device objects"); }
    void ResetDeviceObjects() override
    {
        script_.Add("reset device objects");
        // Dropping the list deletes its draw objects; the next build starts with a new one.
        views_.reset();
    }
    bool IsLoading() override
    {
        if (script_.texturePending) {
            return true;
        }
        CInstanceList& instances = *scene_->GetInstances();
        if (!views_) {
            // Without views, any filled slot still waits for its first build and counts as
            // loading. A list of empty slots has nothing to wait for.
            for (const auto& slot : instances.Slots()) {
                if (slot) {
                    return true;
                }
            }
            return false;
        }
        // Finished jobs are not enough: an instance changed since the last build makes the views
        // differ from the list, and that counts as loading as well.
        return views_->IsBuilding() || !views_->MatchesInstances(instances, scene_->settings.options);
    }
    void MarkBuilt() override { script_.Add("built"); }

    CInstanceViewList* GetViews() const { return views_.get(); }

private:
    SRendererScript& script_;
    IDrawObjectFactory& factory_;
    CScene* scene_ = nullptr;
    IGraphEngine* graph_ = nullptr;
    bool threaded_ = true;
    std::unique_ptr<CInstanceViewList> views_;
};

// The scene gets references into these fields through its renderer and services, so the parts must
// outlive the scene made with them.
class CRecordingSceneParts final : public ISceneParts {
public:
    IInstanceServices& GetInstanceServices() override { return services; }
    std::unique_ptr<ICollisionWorld> MakeCollisionWorld() override
    {
        // The world belongs to the caller and no pointer to it is kept here.
        return std::make_unique<CRecordingCollisionWorld>();
    }
    std::unique_ptr<ISceneRenderer> MakeRenderer() override
    {
        return std::make_unique<CRecordingRenderer>(script, draw);
    }

    CFakeServices services;
    CRecordingDrawFactory draw;
    SRendererScript script;
};

}  // namespace scenetest
