// Our side of the 3-D scene benchmark: the scene of scene.h packed into the
// engine's 3-D archive and placed in a layer's scene of the real engine
// object, drawn by its renderer through the graph engine. A frame is what a
// game's frame does for the layer: the clock moves 33 ms, the model engine's
// step (motions, skeletons), the layer's view build, then its draw into a
// cleared target, ended by a one-pixel read-back.
//
//   bench_scene3d WIDTH HEIGHT FRAMES PREFIX
//
// writes PREFIX.scene (the camera's view and projection and every instance's
// world matrix and motion frame, for the peer to draw the same) and PREFIX.ppm
// (the first frame, read back whole), then times FRAMES frames three times and
// prints "ours_ms BEST" (wall time a frame, best round). The engine object runs
// under the main system of its own tests (a hand-moved clock, the real model
// engine and picture services).
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../common/scratch_folder.h"
#include "base/debug_output.h"
#include "base/file.h"
#include "data/qpa_factory.h"
#include "engine3d/core/pellam_model_engine.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/scene/app.h"
#include "engine3d/scene/app_component.h"
#include "engine3d/scene/app_test_host.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "images/graph.h"
#include "platform/gpu/offscreen_window.h"
#include "platform/message_box.h"
#include "qpapack/archive_writer.h"
#include "qpapack/zlb_writer.h"
#include "scene.h"

namespace {

// <chrono> is avoided as in the other benchmarks of the engine's libraries.
double NowMs()
{
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

int g_notices = 0;

bool Fail(const char* what)
{
    std::fprintf(stderr, "bench_scene3d: %s\n", what);
    return false;
}

bool AddZlb(qpapack::CArchiveWriter& writer, const std::string& name, const std::vector<uint8_t>& bytes)
{
    writer.Add(qpapack::MakeZlbEntryName(name), qpapack::MakeZlbEntry(bytes.data(), bytes.size()));
    return true;
}

bool AddPictures(qpapack::CArchiveWriter& writer, const scene3d::SKind& kind)
{
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    for (const scene3d::SPicture& picture : kind.pictures) {
        common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
        if (!encoder ||
            !surface->Create(picture.width, picture.height, surfacefactory::SurfaceKind::ColourAndAlpha)) {
            return Fail("cannot make a picture");
        }
        for (int y = 0; y < picture.height; ++y) {
            std::memcpy(surface->GetPixelAddress(0, y), picture.pixels.data() + y * picture.width * 4,
                        static_cast<size_t>(picture.width) * 4);
        }
        common::CInterfacePtr<IMemory> bytes(encoder->Encode(surface.Get()));
        if (!bytes) {
            return Fail("the QNT writer failed");
        }
        writer.Add(kind.folder + "\\" + picture.name + ".qnt",
                   std::vector<uint8_t>(bytes->GetData(), bytes->GetData() + bytes->GetSize()));
    }
    return true;
}

bool WriteArchive(const scene3d::SScene& scene, const std::string& path)
{
    qpapack::CArchiveWriter writer(3);
    for (const scene3d::SKind& kind : scene.still) {
        if (!AddZlb(writer, lumboengine::GetPolFileName(kind.folder), modelpack::WritePol(kind.model)) ||
            !AddPictures(writer, kind)) {
            return false;
        }
    }
    AddZlb(writer, lumboengine::GetPolFileName(scene.figure.folder), modelpack::WritePol(scene.figure.model));
    AddZlb(writer, lumboengine::GetMotionFileName(scene.figure.folder, "walk"),
           modelpack::WriteMot(scene.motion));
    return AddPictures(writer, scene.figure) && writer.Write(path);
}

void WriteMatrix(std::ofstream& out, const char* name, const math3d::SMatrix44& m)
{
    out << name;
    for (float v : m.m) {
        out << ' ' << v;
    }
    out << '\n';
}

class CBench {
public:
    CBench(int width, int height) : width_(width), height_(height), folder_("scene3d") {}
    ~CBench()
    {
        instances_.clear();
        lumboengine::ReleaseApp();
        target_.Reset();
        if (engine_ != nullptr) {
            engine_->EndPlugins();
            engine_->Release();
        }
        window_.reset();
        apptest::ReleaseHostServices();
    }

    bool SetUp(const scene3d::SScene& scene)
    {
        if (!folder_.IsValid()) {
            return Fail("no scratch folder");
        }
        filesystem::SetBaseFolder(folder_.EnginePath());
        platform::SetMessageBoxResponder([](const platform::MessageBoxRequest& request) {
            std::fprintf(stderr, "notice: %s\n", request.text.c_str());
            ++g_notices;
            return platform::kMessageBoxOk;
        });
        // The main system's services, as the engine object's tests set them up.
        apptest::CreateHostServices(host_);
        window_ = std::make_unique<platform::gpu::OffscreenWindow>(width_, height_);
        engine_ = new graphengined3d11::CGraphEngine(
            common::CSize(width_, height_), common::CSize(width_, height_), window_->Handle(), 0, &option_,
            false, graphengined3d11::DefaultEngineServices());
        host_.graphEngine = engine_;
        if (!engine_->Initialize()) {
            return Fail("no OpenGL device");
        }
        target_.Reset(engine_->CreateRenderTarget());
        if (!target_ || !target_->Create(width_, height_, 1, 1, 0, 1)) {
            return Fail("no render target");
        }
        if (!WriteArchive(scene, folder_.EnginePath() + "code3D.qpa")) {
            return Fail("cannot write the archive");
        }
        if (!lumboengine::CreateApp(&host_) || (app_ = lumboengine::GetApp()) == nullptr ||
            app_->CreatePlugin() != 0 || !app_->SetDrawMode(0, 1)) {
            return Fail("the engine object does not start");
        }
        plugin_ = app_->GetPlugin(0);
        lumboengine::CScene& layer = plugin_->GetScene();
        layer.viewport = common::CRect(0, 0, width_, height_);
        layer.SetProjection(width_, height_, scene.nearZ, scene.farZ, scene.fov);
        layer.camera.position = {scene.cameraPosition[0], scene.cameraPosition[1], scene.cameraPosition[2]};
        layer.camera.yaw = scene.cameraYaw;
        layer.camera.pitch = scene.cameraPitch;
        layer.settings.keyedInts[0] = 2;
        for (const scene3d::SPlacement& placement : scene.placements) {
            const int32_t number = layer.GetInstances()->Add(layer.GetCollisionWorld());
            std::shared_ptr<lumboengine::CInstance> instance = layer.GetInstances()->Get(number);
            const bool figure = placement.kind < 0;
            instance->kind = figure ? lumboengine::kKindSkinnedModel : lumboengine::kKindStaticModel;
            instance->SetPosition(placement.position[0], placement.position[1], placement.position[2]);
            const std::string& folder =
                figure ? scene.figure.folder : scene.still[static_cast<size_t>(placement.kind)].folder;
            if (!layer.LoadInstance(number, folder)) {
                return Fail("an instance does not load");
            }
            app_->GetJobThread().WaitIdle();
            if (figure) {
                if (!layer.SetMotion(number, "walk")) {
                    return Fail("the figure's motion does not load");
                }
                app_->GetJobThread().WaitIdle();
                const float end = static_cast<float>(scene3d::kMotionFrames - 1);
                instance->motionState = {2, placement.motionFrame, 0.0f, end, 0.0f, end};
            }
            instances_.push_back(instance);
        }
        // Loads finish and views build over the first frames.
        for (int i = 0; i < 400 && (layer.IsLoading() || i < 2); ++i) {
            if (!Frame(false)) {
                return false;
            }
        }
        if (layer.IsLoading()) {
            return Fail("the scene is still loading");
        }
        return g_notices == 0 || Fail("the engine reported a fault");
    }

    // The scene as the peer needs it: camera matrices, each instance's world matrix, kind and motion frame.
    bool WriteScene(const scene3d::SScene& scene, const std::string& path)
    {
        std::ofstream out(path);
        out.precision(9);
        lumboengine::CScene& layer = plugin_->GetScene();
        WriteMatrix(out, "view", layer.camera.GetViewMatrix());
        WriteMatrix(out, "projection", layer.projection.matrix);
        for (size_t i = 0; i < instances_.size(); ++i) {
            out << "instance " << scene.placements[i].kind << ' ' << instances_[i]->motionState.frame;
            WriteMatrix(out, "", instances_[i]->GetWorldMatrix());
        }
        return static_cast<bool>(out);
    }

    // The frame as read back, as a binary PPM.
    bool WriteImage(const std::string& path)
    {
        common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
        if (!surface->Create(width_, height_, surfacefactory::SurfaceKind::ColourAndAlpha) ||
            !target_->ReadBack(surface.Get())) {
            return Fail("the read-back failed");
        }
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width_ << ' ' << height_ << "\n255\n";
        const uint8_t background[3] = {scene3d::kBackground >> 16 & 0xFF, scene3d::kBackground >> 8 & 0xFF,
                                       scene3d::kBackground & 0xFF};
        int drawn = 0;
        for (int y = 0; y < height_; ++y) {
            const uint8_t* row = surface->GetPixelAddress(0, y);
            for (int x = 0; x < width_; ++x) {
                out.write(reinterpret_cast<const char*>(row + x * 4), 3);
                drawn += std::memcmp(row + x * 4, background, 3) != 0 ? 1 : 0;
            }
        }
        // The models cover a good part of the view: a frame of clear colour alone drew nothing.
        return (static_cast<bool>(out) || Fail("cannot write the frame")) &&
               (drawn * 10 > width_ * height_ || Fail("the first frame shows almost nothing"));
    }

    // One frame; `advance` moves the clock a frame's time first.
    bool Frame(bool advance)
    {
        if (advance) {
            host_.clock.now += scene3d::kFrameMilliseconds;
        }
        bool ok = app_->Update() && plugin_->Build() && engine_->BeginScene() && target_->BeginRender() &&
                  engine_->ClearTargetAndDepth(scene3d::kBackground, 0) && plugin_->Draw();
        uint8_t pixel[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        ok = target_->EndRender() && engine_->EndScene() && ok;
        app_->GetJobThread().WaitIdle();
        return ok || Fail("a frame failed");
    }

private:
    int width_;
    int height_;
    bench::CScratchFolder folder_;
    apptest::COption option_;
    apptest::CHost host_;
    std::unique_ptr<platform::gpu::OffscreenWindow> window_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    common::CInterfacePtr<IRenderTexture> target_;
    lumboengine::CApp* app_ = nullptr;
    lumboengine::CPlugin* plugin_ = nullptr;
    std::vector<std::shared_ptr<lumboengine::CInstance>> instances_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_scene3d WIDTH HEIGHT FRAMES PREFIX\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int frames = std::max(1, std::atoi(argv[3]));
    const std::string prefix = argv[4];
    const scene3d::SScene scene = scene3d::MakeScene();
    double best = 1e30;
    {
        CBench bench(width, height);
        if (!bench.SetUp(scene) || !bench.WriteScene(scene, prefix + ".scene") ||
            !bench.WriteImage(prefix + ".ppm")) {
            return 1;
        }
        for (int round = 0; round < 3; ++round) {
            const double start = NowMs();
            for (int f = 0; f < frames; ++f) {
                if (!bench.Frame(true)) {
                    return 1;
                }
            }
            best = std::min(best, (NowMs() - start) / frames);
        }
        if (g_notices != 0) {
            return 1;
        }
    }
    std::printf("ours_ms %.3f\n", best);
    return 0;
}
