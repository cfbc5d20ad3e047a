/*
 * Drives the graphics engine against a scripted device that logs the calls it gets, and judges the
 * engine by what that device has bound, what its buffers hold and which log lines appear. The
 * script and the factory set what the device can do (sample counts, availability, a minimized
 * window), so they are set before the engine or the device query that reads them. State tests go
 * through the engine's mode setters and look the bound handle up on the device, where handle 0
 * means the default state. Lifetime tests follow resources and plug-ins through release, sweep,
 * device loss and restore, and clear the log first where only later calls should count.
 */
#include "graphics/graph_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine_fixture.h"

namespace {

using enginetest::EngineTest;
using enginetest::Plugin;
using platform::gpu::BlendFactor;

TEST_F(EngineTest, BlendModeZeroBindsTheDefaultStateAndModeOneTheWritingAlphaBlend)
{
    ASSERT_TRUE(engine_->BeginScene());
    // With colour writes on, mode 0 needs no state object: handle 0, the device's default, already
    // does not blend. The next test covers the case where that shortcut is not open.
    ASSERT_TRUE(engine_->SetBlendMode(0));
    EXPECT_EQ(Device().BoundBlend(), 0u);
    ASSERT_TRUE(engine_->SetBlendMode(1));
    const platform::gpu::BlendDesc* desc = Device().Blend(Device().BoundBlend());
    ASSERT_NE(desc, nullptr);
    EXPECT_TRUE(desc->enable);
    EXPECT_EQ(desc->src, BlendFactor::SrcAlpha);
    EXPECT_EQ(desc->dest, BlendFactor::InvSrcAlpha);
    EXPECT_EQ(desc->writeMask, 15);
    // Selecting it again does not reach the device.
    const int binds = Count("SetBlendState");
    // The call still answers true although nothing is sent: success means the state is in force,
    // not that a device call was made.
    ASSERT_TRUE(engine_->SetBlendMode(1));
    EXPECT_EQ(Count("SetBlendState"), binds);
}

TEST_F(EngineTest, ColourWriteOffWithModeZeroBindsTheOpaqueStateThatWritesNothing)
{
    ASSERT_TRUE(engine_->BeginScene());
    // The default state behind handle 0 writes colour, so it cannot stand in for mode 0 here. A
    // real state object has to be bound, with blending off and an empty write mask.
    ASSERT_TRUE(engine_->SetColorWrite(false));
    ASSERT_TRUE(engine_->SetBlendMode(0));
    const platform::gpu::BlendDesc* desc = Device().Blend(Device().BoundBlend());
    ASSERT_NE(desc, nullptr);
    EXPECT_FALSE(desc->enable);
    EXPECT_EQ(desc->writeMask, 0);
}

TEST_F(EngineTest, BlendModeSevenIsRefusedAndKeepsTheBoundState)
{
    // Mode 2 goes first so that a blending state is bound. A refused mode that fell back to the
    // default would then show as a changed handle.
    ASSERT_TRUE(engine_->SetBlendMode(2));
    const platform::gpu::Handle bound = Device().BoundBlend();
    // The table runs from 0 to 6, so 7 and -1 are the nearest values outside it on either side.
    EXPECT_FALSE(engine_->SetBlendMode(7));
    EXPECT_FALSE(engine_->SetBlendMode(-1));
    EXPECT_EQ(Device().BoundBlend(), bound);
}

// Asks the table function directly, without a device. Colour factors follow the mode, while the
// alpha factors stay One and Zero, so the source alpha replaces the target's in each mode. The
// write flag changes the mask alone.
TEST_F(EngineTest, BlendTableFollowsTheModeTable)
{
    struct Case {
        int mode;
        bool enable;
        BlendFactor src;
        BlendFactor dest;
    };
    // Worked on one channel from 0 to 1, source 0.5 with alpha 0.5 over target 0.5: mode 1 gives
    // 0.25 + 0.25 = 0.5, mode 2 gives 1.0, mode 3 gives 0.25 + 0.5 = 0.75, mode 4 gives 0.5 * 0.5
    // + 0.5 = 0.75, mode 5 gives 0.5 * 0.5 = 0.25, and mode 6 gives 0.25 whatever the target
    // holds.
    const Case cases[] = {{0, false, BlendFactor::One, BlendFactor::Zero},
                          {1, true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha},
                          {2, true, BlendFactor::One, BlendFactor::One},
                          {3, true, BlendFactor::SrcAlpha, BlendFactor::One},
                          {4, true, BlendFactor::InvDestColour, BlendFactor::One},
                          {5, true, BlendFactor::Zero, BlendFactor::SrcColour},
                          {6, true, BlendFactor::InvSrcAlpha, BlendFactor::Zero}};
    for (const Case& c : cases) {
        for (bool write : {false, true}) {
            const platform::gpu::BlendDesc desc = graphengined3d11::BlendDescForMode(c.mode, write);
            EXPECT_EQ(desc.enable, c.enable) << c.mode;
            EXPECT_EQ(desc.src, c.src) << c.mode;
            EXPECT_EQ(desc.dest, c.dest) << c.mode;
            EXPECT_EQ(desc.srcAlpha, BlendFactor::One);
            EXPECT_EQ(desc.destAlpha, BlendFactor::Zero);
            EXPECT_EQ(desc.writeMask, write ? 15 : 0);
        }
    }
}

TEST_F(EngineTest, RasterizerModesBindTheirStatesModeTwoNoneAndThreeIsRefused)
{
    ASSERT_TRUE(engine_->SetRasterizerMode(1));
    const platform::gpu::RasterizerDesc* desc = Device().Rasterizer(Device().BoundRasterizer());
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->cull, platform::gpu::Cull::Back);
    EXPECT_FALSE(desc->frontClockwise);
    // Mode 2 is a valid choice that binds handle 0, so a zero handle is no sign of failure; the
    // return value is what tells it from the refused mode 3.
    ASSERT_TRUE(engine_->SetRasterizerMode(2));
    EXPECT_EQ(Device().BoundRasterizer(), 0u);
    EXPECT_FALSE(engine_->SetRasterizerMode(3));
    EXPECT_EQ(Device().BoundRasterizer(), 0u);
}

TEST_F(EngineTest, SamplerSelectionRefusesStageEightAndFilterFive)
{
    // Stage 7 and filter 4 are the highest values accepted, checked together. The refusals below
    // step just past each limit, and below zero for the stage.
    EXPECT_TRUE(engine_->SelectSampler(7, 4, true));
    const platform::gpu::SamplerDesc* desc = Device().Sampler(Device().BoundSampler(7));
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->filter, platform::gpu::Filter::Anisotropic);
    EXPECT_EQ(desc->maxAnisotropy, 16);
    EXPECT_TRUE(desc->clamp);
    EXPECT_FALSE(engine_->SelectSampler(8, 0, false));
    EXPECT_FALSE(engine_->SelectSampler(0, 5, false));
    EXPECT_FALSE(engine_->SelectSampler(-1, 0, false));
}

TEST_F(EngineTest, ConstantBufferUploadsOnlyChangedBytes)
{
    // Update takes a bare pointer and no length, so the source must hold at least the 16 bytes
    // given to Create.
    graphengined3d11::CConstantBuffer buffer;
    ASSERT_TRUE(buffer.Create(engine_, 16));
    const float a[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    const float b[4] = {1.0f, 2.0f, 3.0f, 5.0f};
    const int before = Count("UpdateBuffer");
    // The second call with the same bytes succeeds without an upload. The arrays a and b differ in
    // the last float alone, so a comparison that stopped short of the full 16 bytes would miss the
    // change.
    ASSERT_TRUE(buffer.Update(a));
    ASSERT_TRUE(buffer.Update(a));
    EXPECT_EQ(Count("UpdateBuffer"), before + 1);
    ASSERT_TRUE(buffer.Update(b));
    EXPECT_EQ(Count("UpdateBuffer"), before + 2);
    EXPECT_EQ(std::memcmp(Device().Contents(buffer.GetHandle())->data(), b, 16), 0);
    buffer.Release();
}

// The two accepted calls differ in the top byte of the colour, its alpha: 255 is opaque and
// selects the default state, 254 is already translucent and selects the source-alpha blend. Blend
// type 4 is refused.
TEST_F(EngineTest, SpriteBlendTypeZeroBlendsOnlyWhenSomethingIsTranslucent)
{
    const float rect[4] = {0, 0, 0, 0};
    const float size[2] = {0, 0};
    ASSERT_TRUE(engine_->BeginScene());
    ASSERT_TRUE(engine_->SetSpriteShader(0, false, 0, false, 0xFFFFFFFFu, 0, false, false, false, rect, size,
                                         0, false, rect, 0, 0));
    EXPECT_EQ(Device().BoundBlend(), 0u);
    ASSERT_TRUE(engine_->SetSpriteShader(0, false, 0, false, 0xFEFFFFFFu, 0, false, false, false, rect, size,
                                         0, false, rect, 0, 0));
    const platform::gpu::BlendDesc* desc = Device().Blend(Device().BoundBlend());
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->src, BlendFactor::SrcAlpha);
    EXPECT_EQ(desc->dest, BlendFactor::InvSrcAlpha);
    EXPECT_FALSE(engine_->SetSpriteShader(0, false, 4, false, 0xFFFFFFFFu, 0, false, false, false, rect, size,
                                          0, false, rect, 0, 0));
}

TEST_F(EngineTest, InitializeTwiceMakesOneDevice)
{
    // A repeated call reports success and keeps the device it has; a second device would raise the
    // factory's count to 2.
    EXPECT_TRUE(engine_->Initialize());
    EXPECT_EQ(factory_->made, 1);
    EXPECT_TRUE(engine_->IsDeviceReady());
}

TEST_F(EngineTest, WithoutAWindowOrDeviceInitializeFails)
{
    // The fixture's engine is released before the pointer is overwritten, since nothing else here
    // could release it afterwards.
    engine_->Release();
    engine_ = new graphengined3d11::CGraphEngine(common::CSize(640, 480), common::CSize(800, 600), 0, 0,
                                                 &option_, false,
                                                 {factory_, std::make_shared<enginetest::AnyShaderSource>()});
    // The factory could still make a device at this point; the missing window alone makes this
    // fail. The engine made next faces the other case, a factory with nothing to give.
    EXPECT_FALSE(engine_->Initialize());
    factory_->available = false;
    MakeEngine(0, false);
    EXPECT_FALSE(engine_->Initialize());
    EXPECT_FALSE(engine_->IsDeviceReady());
    // Not ready and lost are separate answers. A device that was never made is not lost, so a
    // caller waiting for a loss does not start a restore.
    EXPECT_FALSE(engine_->IsDeviceLost());
}

TEST_F(EngineTest, PluginsRegisterOnceAndRunInOrder)
{
    Plugin first;
    Plugin second;
    first.engine = second.engine = engine_;
    EXPECT_TRUE(engine_->AddPlugin(&first));
    EXPECT_FALSE(engine_->AddPlugin(&first));
    EXPECT_TRUE(engine_->AddPlugin(&second));
    EXPECT_FALSE(engine_->RemovePlugin(nullptr));
    // One willing plug-in is enough for a frame to be wanted; the answer turns false once both
    // decline.
    second.wants = false;
    EXPECT_TRUE(engine_->WantsFrame());
    first.wants = false;
    EXPECT_FALSE(engine_->WantsFrame());

    // The first failure ends the walk, so the second plug-in's log stays empty. That also shows
    // the order of the calls: had the second run earlier, it would have logged something.
    first.prepareAnswer = false;
    EXPECT_FALSE(engine_->Prepare());
    EXPECT_TRUE(second.log.empty());
    first.prepareAnswer = true;
    first.drawAnswer = false;
    EXPECT_FALSE(engine_->DrawPlugins());
    EXPECT_TRUE(second.log.empty());

    // Ending reaches both plug-ins, even after the failed draw, and empties the list, which is why
    // the removal below finds nothing. The plug-ins are locals, so the engine must have dropped
    // its pointers before they go out of scope.
    engine_->EndPlugins();
    EXPECT_EQ(first.log.back(), "end");
    EXPECT_EQ(second.log.back(), "end");
    EXPECT_FALSE(engine_->RemovePlugin(&first));
}

TEST_F(EngineTest, AReleasedResourceStaysListedUntilTheNextSweepUnlessTakenAgain)
{
    IVertexBuffer* kept = engine_->CreateVertexBuffer();
    IVertexBuffer* dropped = engine_->CreateVertexBuffer();
    EXPECT_EQ(engine_->VertexBuffers().Size(), 2u);
    // Dropping the last reference does not destroy the buffer at once; both stay in the list with
    // no owner. That is what makes the AddRef below legal, and it is legal only until the next
    // sweep.
    kept->Release();
    dropped->Release();
    EXPECT_EQ(engine_->VertexBuffers().Size(), 2u);
    kept->AddRef();
    // Prepare sweeps as part of starting a frame: the buffer taken again survives, while the other
    // leaves the list and must not be touched from here on.
    ASSERT_TRUE(engine_->Prepare());
    ASSERT_EQ(engine_->VertexBuffers().Size(), 1u);
    EXPECT_EQ(engine_->VertexBuffers().Items()[0], kept);
    kept->Release();
    engine_->Sweep();
    EXPECT_EQ(engine_->VertexBuffers().Size(), 0u);
}

TEST_F(EngineTest, ResourcesOutliveTheEngineWithoutTheirDeviceObjects)
{
    IVertexBuffer* buffer = engine_->CreateVertexBuffer();
    const int codes[] = {0, 4, 6};
    ASSERT_TRUE(buffer->CreateDynamic(4, codes, 3, 0));
    // The buffer's own reference keeps the object alive past the engine, but its device storage is
    // gone. Lock and Bind must answer failure instead of reaching for the engine.
    engine_->Release();
    engine_ = nullptr;
    EXPECT_EQ(buffer->Lock(), nullptr);
    EXPECT_FALSE(buffer->Bind());
    buffer->Release();
}

TEST_F(EngineTest, AntialiasingFallsBackToTheSamplesTheDeviceHas)
{
    struct Case {
        int level;
        std::set<int> supported;
        int samples;
    };
    // Level n asks for 2 to the power n samples, and the engine steps down to a count the device
    // has. Level 3 asks for 8, finds 2 and 4 and takes 4; with an empty set it ends at 1. Level 5
    // is out of range and counts as level 0.
    const Case cases[] = {{0, {2, 4}, 1}, {1, {2, 4}, 2},         {3, {2, 4}, 4},
                          {3, {}, 1},     {4, {2, 4, 8, 16}, 16}, {5, {2, 4}, 1}};
    for (const Case& c : cases) {
        factory_->script->sampleCounts = c.supported;
        MakeEngine(c.level);
        EXPECT_EQ(Device().GetSampleCount(), c.samples) << c.level;
        // The reported level is the one asked for, not the one granted: level 3 still reads 3 when
        // 4 samples were given. The rasterizer's multisample flag follows the granted count
        // instead.
        EXPECT_EQ(engine_->GetAntialiasLevel(), c.level <= 4 ? c.level : 0);
        const platform::gpu::RasterizerDesc* desc = nullptr;
        ASSERT_TRUE(engine_->SetRasterizerMode(0));
        desc = Device().Rasterizer(Device().BoundRasterizer());
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->multisample, c.samples > 1);
    }
}

TEST_F(EngineTest, CapabilityQueriesAnswerFixedValues)
{
    // The odd arguments show that these queries ignore what they are given.
    EXPECT_TRUE(engine_->QueryCapability33(-5));
    EXPECT_TRUE(engine_->QueryCapability35(99));
    EXPECT_TRUE(engine_->QueryCapability36());
    EXPECT_TRUE(engine_->SupportsAnisotropy());
    EXPECT_EQ(engine_->GetMaxAnisotropy(), 16);
    EXPECT_TRUE(engine_->QueryCapability40());
    EXPECT_TRUE(engine_->QueryCapability42());
    EXPECT_TRUE(engine_->QueryCapability44());
    // The bicubic stretch is there, and the slots that follow it say the same.
    EXPECT_TRUE(engine_->CanResample());
    EXPECT_EQ(engine_->QueryCapability41(), engine_->CanResample());
    EXPECT_EQ(engine_->QueryCapability43(), engine_->CanResample());
    EXPECT_TRUE(engine_->PrepareBicubic(0, 0, 640, 480));
}

TEST_F(EngineTest, DeviceLossReleasesEverythingAndRestoresInListOrder)
{
    // Two vertex buffers, an index buffer and a render target, made in this order; the restore
    // below is expected to create them again in the same order.
    common::CInterfacePtr<IVertexBuffer> still(engine_->CreateVertexBuffer());
    common::CInterfacePtr<IVertexBuffer> moving(engine_->CreateVertexBuffer());
    common::CInterfacePtr<IIndexBuffer> indices(engine_->CreateIndexBuffer());
    common::CInterfacePtr<IRenderTexture> target(engine_->CreateRenderTarget());
    const int codes[] = {1};
    const float data[3] = {1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(still->CreateImmutable(1, codes, 1, data));
    ASSERT_TRUE(moving->CreateDynamic(2, codes, 1, 0));
    ASSERT_NE(moving->Lock(), nullptr);
    ASSERT_TRUE(moving->Unlock());
    const uint16_t index[2] = {0, 1};
    ASSERT_TRUE(indices->CreateImmutable(2, false, index));
    ASSERT_TRUE(target->Create(32, 16, 1, 1, 2, 1));

    EXPECT_FALSE(engine_->IsDeviceLost());
    Device().ForceLoss();
    // A minimized window hides the loss, so no restore is attempted until the window is back.
    factory_->script->minimized = true;
    EXPECT_FALSE(engine_->IsDeviceLost());
    factory_->script->minimized = false;
    ASSERT_TRUE(engine_->IsDeviceLost());
    // Cleared here so that the creations counted below come from the restore and not from the
    // setup above.
    Log().clear();
    ASSERT_TRUE(engine_->ReleaseDeviceObjects());
    EXPECT_FALSE(engine_->IsDeviceReady());
    EXPECT_FALSE(target->IsCreated());
    ASSERT_TRUE(engine_->RestoreDeviceObjects());
    EXPECT_EQ(factory_->made, 2);
    EXPECT_FALSE(engine_->IsDeviceLost());

    std::vector<std::string> creations;
    for (const std::string& line : Log()) {
        // Comparing rfind at position 0 is a starts-with test. Other creations that a new device
        // needs are left out, since their order is not the point.
        if (line.rfind("CreateBuffer vertex", 0) == 0 || line.rfind("CreateBuffer index", 0) == 0 ||
            line.rfind("CreateRenderTarget", 0) == 0) {
            creations.push_back(line);
        }
    }
    const std::vector<std::string> expected = {
        "CreateBuffer vertex 12 immutable", "CreateBuffer vertex 24 dynamic",
        "CreateBuffer index 4 immutable", "CreateRenderTarget 32x16 samples 4"};
    EXPECT_EQ(creations, expected);
    // The immutable buffer comes back with its data, whereas the dynamic one comes back empty and
    // its owner must fill it again before relying on its contents.
    EXPECT_TRUE(still->IsWritten());
    EXPECT_FALSE(moving->IsWritten());
    EXPECT_TRUE(target->IsCreated());
}

// A plug-in hears of the release while the device is still there, and what it lets go of then is not made
// again; it stays listed and is not ended.
TEST_F(EngineTest, PluginsLetGoFirstAndWhatTheyDropIsNotMadeAgain)
{
    common::CInterfacePtr<IRenderTexture> kept(engine_->CreateRenderTarget());
    common::CInterfacePtr<IRenderTexture> dropped(engine_->CreateRenderTarget());
    ASSERT_TRUE(kept->Create(32, 16, 1, 1, 0, 1));
    ASSERT_TRUE(dropped->Create(64, 64, 1, 1, 0, 1));
    Plugin plugin;
    plugin.engine = engine_;
    ASSERT_TRUE(engine_->AddPlugin(&plugin));
    bool deviceThere = false;
    // The state is sampled before the reset, because dropping the reference is what the callback
    // does to the target. As that was its last reference, the restore finds one target to make,
    // not two.
    plugin.onReset = [&] {
        deviceThere = engine_->IsDeviceReady() && dropped->IsCreated();
        dropped.Reset();
    };

    Log().clear();
    ASSERT_TRUE(engine_->ReleaseDeviceObjects());
    ASSERT_TRUE(engine_->RestoreDeviceObjects());
    EXPECT_EQ(plugin.log, std::vector<std::string>{"reset"});
    EXPECT_TRUE(deviceThere);
    EXPECT_EQ(Count("CreateRenderTarget 32x16"), 1);
    EXPECT_EQ(Count("CreateRenderTarget 64x64"), 0);
    EXPECT_EQ(engine_->RenderTargets().Size(), 1u);
    EXPECT_TRUE(kept->IsCreated());

    plugin.log.clear();
    ASSERT_TRUE(engine_->Prepare());
    ASSERT_TRUE(engine_->DrawPlugins());
    EXPECT_EQ(plugin.log, (std::vector<std::string>{"prepare", "draw"}));
    // The plug-in is a local, so it is taken off the list before it goes out of scope.
    EXPECT_TRUE(engine_->RemovePlugin(&plugin));
}

// The sum is 4 vertices of 28 bytes = 112, 6 indices of 4 bytes = 24, and 64 pixels of 8 bytes at
// four samples = 2048, together 2184.
TEST_F(EngineTest, ResourceMemoryAddsEveryKind)
{
    common::CInterfacePtr<IVertexBuffer> vertices(engine_->CreateVertexBuffer());
    common::CInterfacePtr<IIndexBuffer> indices(engine_->CreateIndexBuffer());
    common::CInterfacePtr<IRenderTexture> target(engine_->CreateRenderTarget());
    const int codes[] = {0, 4, 6};
    ASSERT_TRUE(vertices->CreateDynamic(4, codes, 3, 0));
    ASSERT_TRUE(indices->CreateDynamic(6, true));
    ASSERT_TRUE(target->Create(8, 8, 1, 2, 1, 1));
    // Bytes of vertices, 32-bit indices, and a 16-bit float target asked with multisampling (four times).
    EXPECT_EQ(engine_->GetResourceMemory(), 4 * 28 + 6 * 4 + 8 * 8 * 8 * 4);
}

}  // namespace
