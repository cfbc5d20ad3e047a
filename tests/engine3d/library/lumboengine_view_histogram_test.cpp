// The view histogram on a real OpenGL device: a 3-D layer of the engine object
// shows a lit card; "LumboEngine" draws the view off screen and counts the
// colour bytes of its pixels. The counts must be those of the picture the
// layer itself draws into a target of the viewport's size cleared the same way.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "data/qpa_test_folder.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/library/lumboengine_library.h"
#include "engine3d/scene/app.h"
#include "engine3d/scene/app_test_host.h"
#include "engine3d/scene/gpu_scene_fixture.h"
#include "graphics/graph_engine.h"
#include "modelpack/model_writer.h"
#include "qpapack/archive_writer.h"
#include "qpapack/zlb_writer.h"
#include "support/gpu_engine_fixture.h"
#include "vm/array_page.h"
#include "vmlib/library_fixture.h"

namespace lumbolibtest {
namespace {

// Not the size of the graph engine's back buffer, so a draw at the wrong size shows.
constexpr int kViewWidth = 80;
constexpr int kViewHeight = 48;

class LumboEngineViewHistogram : public vmlibtest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        VEYRA_NEED_GPU(
            gpuscenetest::OpenHostEngine(host_, gpu_, gpuscenetest::kWidth, gpuscenetest::kHeight, engine_));
        target_.Reset(engine_->CreateRenderTarget());
        ASSERT_TRUE(target_->Create(kViewWidth, kViewHeight, 1, 1, 0, 1));
        qpapack::CArchiveWriter writer(3);
        const std::vector<uint8_t> bytes = modelpack::WritePol(gpuscenetest::Card(20.0f));
        writer.Add(qpapack::MakeZlbEntryName("chara\\card\\card.pol"),
                   qpapack::MakeZlbEntry(bytes.data(), bytes.size()));
        ASSERT_TRUE(writer.Write(folder_.Engine() + "\\code3D.qpa"));
        ASSERT_TRUE(lumboengine::CreateApp(&host_));
        app_ = lumboengine::GetApp();
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(app_->CreatePlugin(), 0);
    }

    void TearDown() override
    {
        lumboengine::ReleaseApp();
        target_.Reset();
        if (engine_ != nullptr) {
            engine_->EndPlugins();
        }
        gpu_.Close();
        apptest::ReleaseHostServices();
        LibraryTest::TearDown();
    }

    lumboengine::CScene& Scene() { return app_->GetPlugin(0)->GetScene(); }

    // Draw mode 1, the viewport at the target's corner, a camera looking at a
    // card placed at the origin and loaded on the job thread.
    void ShowCard()
    {
        ASSERT_TRUE(app_->SetDrawMode(0, 1));
        lumboengine::CScene& scene = Scene();
        scene.viewport = common::CRect(0, 0, kViewWidth, kViewHeight);
        scene.SetProjection(kViewWidth, kViewHeight, 0.5f, 20.0f, 60.0f);
        scene.settings.keyedInts[0] = 2;
        scene.camera.position = {0.0f, 0.0f, -3.0f};
        scene.settings.shadow.lightDirection = {0.3f, -0.2f, 1.0f};
        const int32_t number = scene.GetInstances()->Add(scene.GetCollisionWorld());
        std::shared_ptr<lumboengine::CInstance> card = scene.GetInstances()->Get(number);
        card->kind = lumboengine::kKindStaticModel;
        ASSERT_TRUE(scene.LoadInstance(number, "chara\\card"));
        app_->GetJobThread().WaitIdle();
        ASSERT_TRUE(card->GetPolyData());
    }

    // One frame of the layer into the target cleared to black, as the
    // histogram's own target is; the pixels as RGBA rows.
    std::vector<uint8_t> Frame()
    {
        lumboengine::CPlugin& plugin = *app_->GetPlugin(0);
        EXPECT_TRUE(app_->Update());
        EXPECT_TRUE(plugin.Build());
        EXPECT_TRUE(engine_->BeginScene());
        EXPECT_TRUE(target_->BeginRender());
        EXPECT_TRUE(engine_->ClearTargetAndDepth(0, 0));
        EXPECT_TRUE(plugin.Draw());
        EXPECT_TRUE(target_->EndRender());
        EXPECT_TRUE(engine_->EndScene());
        app_->GetJobThread().WaitIdle();
        return testsupport::ReadTargetRgba(*target_.Get(), kViewWidth, kViewHeight);
    }

    // Function 235 into a new int array holding `initial`; the counts after it.
    bool Histogram(std::vector<int32_t>& counts, const std::vector<int32_t>& initial = {7, 7, 7})
    {
        const int page = table->CreateArrayPage(ryn3vm::CObjType(ryn3vm::typecode::kInt));
        IVMArray* array = table->GetArrayPage(page);
        EXPECT_TRUE(array->Alloc(static_cast<int>(initial.size())));
        for (size_t i = 0; i < initial.size(); ++i) {
            array->SetInt(static_cast<int>(i), initial[i]);
        }
        table->AddRef(page);
        ryn3vm::ScriptArgument argument;
        argument.descriptor =
            ryn3vm::CObjType(ryn3vm::typecode::kRefArray, -1, {ryn3vm::CObjType(ryn3vm::typecode::kInt)});
        argument.page = page;
        const ryn3vm::ScriptValue value =
            Call(&lumboengine::LumboEngineDispatch, 235, Int(0), std::move(argument));
        EXPECT_EQ(value.type, ryn3vm::typecode::kBool);
        counts.clear();
        for (int i = 0; i < array->GetCount(); ++i) {
            counts.push_back(*array->GetIntPointer(i));
        }
        table->Release(page);
        return value.value != 0;
    }

    static std::vector<int32_t> CountBytes(const std::vector<uint8_t>& rgba)
    {
        std::vector<int32_t> counts(256, 0);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            for (size_t c = 0; c < 3; ++c) {
                ++counts[rgba[i + c]];
            }
        }
        return counts;
    }

    qpatest::CGameFolder folder_;
    engine3dtest::CNoticeRecorder notices_;
    apptest::CHost host_;
    testsupport::GpuEngine gpu_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    common::CInterfacePtr<IRenderTexture> target_;
    lumboengine::CApp* app_ = nullptr;
};

TEST_F(LumboEngineViewHistogram, CountsTheColourBytesOfTheViewTheLayerDraws)
{
    ASSERT_NO_FATAL_FAILURE(ShowCard());
    std::vector<uint8_t> pixels;
    for (int frame = 0; frame < 4; ++frame) {
        pixels = Frame();
    }
    ASSERT_FALSE(Scene().IsLoading());
    const std::vector<int32_t> drawn = CountBytes(pixels);
    ASSERT_LT(drawn[0], 3 * kViewWidth * kViewHeight) << "the card is on screen";
    ASSERT_GT(drawn[0], 0) << "and the black around it";

    std::vector<int32_t> counts;
    ASSERT_TRUE(Histogram(counts));
    ASSERT_EQ(counts.size(), 256u);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 3 * kViewWidth * kViewHeight);
    EXPECT_EQ(counts, drawn);

    // Drawing off screen leaves the layer's own frames as they were.
    EXPECT_EQ(CountBytes(Frame()), drawn);
    ASSERT_TRUE(Histogram(counts, {}));
    EXPECT_EQ(counts, drawn) << "no time passed for the second picture either";
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

// Before the layer ever drew, the call makes the views itself; the card may
// still be loading, but every pixel is counted.
TEST_F(LumboEngineViewHistogram, CountsEveryPixelBeforeTheFirstFrame)
{
    ASSERT_NO_FATAL_FAILURE(ShowCard());
    std::vector<int32_t> counts;
    ASSERT_TRUE(Histogram(counts));
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 3 * kViewWidth * kViewHeight);
}

// Draw mode 0 drops the renderer: 256 zeros and false, whatever the array held.
TEST_F(LumboEngineViewHistogram, WithoutARendererIsFalseWith256Zeros)
{
    ASSERT_NO_FATAL_FAILURE(ShowCard());
    ASSERT_TRUE(app_->SetDrawMode(0, 0));
    ASSERT_FALSE(Scene().HasRenderer());
    std::vector<int32_t> counts;
    EXPECT_FALSE(Histogram(counts));
    EXPECT_EQ(counts, std::vector<int32_t>(256, 0));
}

}  // namespace
}  // namespace lumbolibtest
