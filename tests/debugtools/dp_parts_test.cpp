// The parts viewer's plug-in over a real parts engine: what the viewer's
// messages make it send, and when the engine hands it the scene's text.
#include "debugtools/dp_parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "debugtools/debug_plugin_host.h"
#include "debugtools/tool_client.h"
#include "debugtools/tool_hub.h"
#include "graphics/software_surface.h"
#include "graphics/sprite.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/parts_save_data.h"
#include "parts/core/projection.h"
#include "platform/debug_socket.h"
#include "support/recording_parts_sprites.h"

namespace dpparts {
namespace {

// One call of the send link with its own copy of the block, so tests can compare it after the
// plug-in has moved on.
struct SSent {
    std::uint64_t tool = 0;
    std::uint32_t message = 0;
    std::vector<std::uint8_t> block;
};

// Joins a real parts engine to the plug-in through links that record what goes out. Tests play the
// viewer by passing messages in, run engine frames, and then look at the recorded sends and the
// engine's watcher.
class DPPartsTest : public testing::Test {
protected:
    void SetUp() override
    {
        partsengine::SetPartsScreenSize(1280, 720);
        partsengine::CreateDefaultProjection(1280, 720);
        engine_ = std::make_unique<partsengine::CGUIEngine>();
        plugin_.Reset(new CDPParts(1, Links()));
    }
    void TearDown() override
    {
        // The plug-in goes before the engine: on release it gives up its place as watcher, and the
        // link it uses for that reaches through engine_.
        plugin_.Reset();
        engine_.reset();
        // The screen size is global state, so it is set back to zero for whatever test runs next.
        partsengine::SetPartsScreenSize(0, 0);
    }

    // The links capture the fixture and look at its members when they are called, not when they
    // are made. A test can therefore flip a flag or replace the engine after the plug-in has been
    // built.
    SPartsLinks Links()
    {
        SPartsLinks links;
        // Each start is a process of its own that is gone again before it links.
        links.launch.start = [this]() -> std::uint32_t {
            // Counted before the outcome is decided, so failed attempts are included. Successful
            // starts give 901, 902 and so on, and a return of 0 means the start failed.
            ++starts_;
            return startWorks_ ? 900 + starts_ : 0;
        };
        links.launch.runs = [](std::uint32_t) { return false; };
        links.tell = [this](std::uint64_t tool, std::uint32_t message, std::int32_t lParam) {
            told_.push_back({tool, message, lParam});
            return true;
        };
        links.send = [this](std::uint64_t tool, std::uint32_t message,
                            const std::vector<std::uint8_t>& block) {
            // Recorded even when the link then reports failure, so an attempt to send to a lost
            // viewer still shows up in sent_.
            sent_.push_back({tool, message, block});
            return connected_;
        };
        links.isConnected = [this](std::uint64_t) { return connected_; };
        links.bringToFront = [this](std::uint64_t tool) {
            fronted_.push_back(tool);
            return true;
        };
        links.setWatcher = [this](partsengine::IPartsWatcher* watcher) { engine_->SetWatcher(watcher); };
        links.getWatcher = [this] { return engine_->GetWatcher(); };
        links.writeTree = [this](fileimage::CFileImageMaker& maker) {
            // Checked ahead of treeWorks_, so it wins when both are set. The writer reports
            // success with an image as long as the largest frame; since the send link would record
            // it, the plug-in must hold it back before sending.
            if (hugeTree_) {
                maker.bytes.assign(platform::kMaxDebugFrameSize, 45);
                return true;
            }
            return treeWorks_ && partsengine::WritePartsTreeForViewer(*engine_, maker);
        };
        links.writePart = [this](std::int32_t number, fileimage::CFileImageMaker& maker) {
            return partsengine::WritePartDetailsForViewer(*engine_, number, maker);
        };
        return links;
    }

    // Delivers one viewer message directly. What lParam means depends on the message: the tool's
    // window for a hello, the flag value for the scene text settings, the part number for part
    // details.
    void Message(std::uint32_t message, std::int32_t lParam = 0)
    {
        plugin_->OnMessage(1, message, 0, lParam);
    }
    // One engine update, during which the watcher, if there is one, is handed the scene text.
    void Frame() { engine_->Update(16, 16, true, 1.0f, 1.0f); }
    // Keeps only the scene text sends, so indexes and counts in the tests are not disturbed by
    // other messages.
    std::vector<SSent> Texts() const
    {
        std::vector<SSent> texts;
        for (const SSent& sent : sent_) {
            if (sent.message == kSceneText) {
                texts.push_back(sent);
            }
        }
        return texts;
    }
    // Puts a message straight into the main scene's queue, giving the dump some content that
    // differs between its long and short forms.
    void QueueMessage(std::int32_t number, std::int32_t valueA)
    {
        partsengine::CGUIMessage message;
        message.number = number;
        message.valueA = valueA;
        engine_->MainScene().Messages().Queue().push_back(message);
    }
    static std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

    // Declared ahead of the engine and the plug-in, so it is constructed before them and destroyed
    // after them.
    partstest::CRecordingPartsScope sprites_;
    std::unique_ptr<partsengine::CGUIEngine> engine_;
    common::CInterfacePtr<CDPParts> plugin_;
    std::vector<SSent> sent_;
    // These flags steer the links: connected_ is the result of a send and of the connection query,
    // startWorks_ decides whether a launch succeeds, and the two tree flags choose between a
    // failed, an oversized and a normal tree image.
    bool connected_ = true;
    bool startWorks_ = true;
    bool treeWorks_ = true;
    bool hugeTree_ = false;
    int starts_ = 0;
    std::vector<std::uint64_t> fronted_;
    // The defaulted comparison lets a test check a whole vector of these at once, order included.
    struct STold {
        std::uint64_t tool;
        std::uint32_t message;
        std::int32_t lParam;
        bool operator==(const STold&) const = default;
    };
    std::vector<STold> told_;
};

// The two endings differ in who has to be told. A close from the viewer is silent, while Stop on
// this side sends kClosed with an empty block; both take the plug-in off the engine. The second
// hello shows that linking works again after a close.
TEST_F(DPPartsTest, HelloMakesItTheWatcherAndTheCloseOrStopUndoesIt)
{
    EXPECT_EQ(engine_->GetWatcher(), nullptr);
    Message(kHello, 42);
    EXPECT_TRUE(plugin_->IsRunning());
    EXPECT_EQ(plugin_->GetToolWindow(), 42u);
    EXPECT_NE(engine_->GetWatcher(), nullptr);

    Message(kClosed);
    EXPECT_FALSE(plugin_->IsRunning());
    EXPECT_EQ(engine_->GetWatcher(), nullptr);
    EXPECT_TRUE(sent_.empty()) << "the viewer's close gets no reply";

    Message(kHello, 43);
    ASSERT_TRUE(plugin_->Stop());
    EXPECT_EQ(engine_->GetWatcher(), nullptr);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].tool, 43u);
    EXPECT_EQ(sent_[0].message, kClosed);
    EXPECT_TRUE(sent_[0].block.empty());
}

TEST_F(DPPartsTest, StopWithoutAToolSendsNothingAndLeavesTheWatcher)
{
    // A second plug-in on the same engine holds the watcher's place. Stopping the first, which
    // never had a tool, must not clear a watcher that belongs to the other.
    common::CInterfacePtr<CDPParts> other(new CDPParts(1, Links()));
    other->OnMessage(1, kHello, 0, 9);
    partsengine::IPartsWatcher* watcher = engine_->GetWatcher();
    ASSERT_NE(watcher, nullptr);
    EXPECT_TRUE(plugin_->Stop());
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(engine_->GetWatcher(), watcher);
    other->OnMessage(1, kClosed, 0, 0);
}

TEST_F(DPPartsTest, SceneTextGoesOncePerFrameOnlyWhileOnAndWatched)
{
    QueueMessage(12, 5);
    // Both forms are taken before the frames run, to compare with the sent blocks. The option
    // works in reverse of this argument: at 0 the long form is sent, at 1 the short one. The
    // inequality check keeps the later comparisons meaningful.
    const std::string longForm = engine_->MainScene().DumpMessages(true);
    const std::string shortForm = engine_->MainScene().DumpMessages(false);
    ASSERT_NE(longForm, shortForm);

    Message(kSceneTextSwitch, 1);
    Frame();
    EXPECT_TRUE(sent_.empty()) << "switched on before the hello: no watcher, nothing sent";

    Message(kHello, 7);
    Message(kSceneTextSwitch, 0);
    Frame();
    EXPECT_TRUE(sent_.empty()) << "watched but switched off";

    // A value other than 1 also switches the text on. Two frames then give two sends, one for
    // each.
    Message(kSceneTextSwitch, 5);
    Frame();
    Frame();
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].tool, 7u);
    EXPECT_EQ(Texts()[0].block, Bytes(longForm));

    Message(kSceneTextOption, 1);
    Frame();
    ASSERT_EQ(Texts().size(), 3u);
    EXPECT_EQ(Texts()[2].block, Bytes(shortForm));

    Message(kClosed);
    Frame();
    EXPECT_EQ(Texts().size(), 3u);
    EXPECT_TRUE(plugin_->IsSceneTextOn()) << "the flags outlive the viewer";
    EXPECT_TRUE(plugin_->GetSceneTextOption());
}

TEST_F(DPPartsTest, AnEmptySceneSendsOneZeroByte)
{
    Message(kHello, 7);
    Message(kSceneTextSwitch, 1);
    Frame();
    ASSERT_EQ(Texts().size(), 1u);
    // With nothing to dump, the block is a single zero byte rather than empty. Text that is not
    // empty goes out without such a zero at its end, as the earlier comparison with the dump's
    // exact bytes shows.
    EXPECT_EQ(Texts()[0].block, (std::vector<std::uint8_t>{0}));
}

TEST_F(DPPartsTest, AViewerThatDroppedItsConnectionStopsTheText)
{
    Message(kHello, 7);
    Message(kSceneTextSwitch, 1);
    Frame();
    ASSERT_EQ(Texts().size(), 1u);
    // The first frame after the loss still makes its send, which the link records and reports as
    // failed. The plug-in then unlinks itself, so the total stays at two after the following
    // frame.
    connected_ = false;
    Frame();
    EXPECT_FALSE(plugin_->IsRunning());
    EXPECT_EQ(engine_->GetWatcher(), nullptr);
    Frame();
    EXPECT_EQ(Texts().size(), 2u) << "no text is built for nobody";
}

TEST_F(DPPartsTest, AReleasedPlugInIsNoLongerTheWatcher)
{
    Message(kHello, 7);
    Message(kSceneTextSwitch, 1);
    ASSERT_NE(engine_->GetWatcher(), nullptr);
    // Released while still linked. Without the unlinking, the engine would keep a pointer to a
    // destroyed watcher and call it in the next frame.
    plugin_.Reset();
    EXPECT_EQ(engine_->GetWatcher(), nullptr);
    Frame();
    EXPECT_TRUE(Texts().empty());
}

TEST_F(DPPartsTest, AViewerLinkedAcrossAResetWatchesTheNewEngineAtItsNextMessage)
{
    Message(kHello, 7);
    // The new engine starts without a watcher, though the plug-in still counts its viewer as
    // linked. Any later message has to register it again, since the viewer will not repeat its
    // hello.
    engine_ = std::make_unique<partsengine::CGUIEngine>();
    Message(kSceneTextSwitch, 1);
    EXPECT_NE(engine_->GetWatcher(), nullptr);
    Frame();
    EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(DPPartsTest, TreeAndPartBlocksAreTheWritersImages)
{
    // GetComponent creates the part when it is absent, which gives the tree an entry and the
    // details request something to find.
    engine_->MainScene().GetComponent(3);
    Message(kHello, 7);

    Message(kPartsTree);
    ASSERT_EQ(sent_.size(), 1u);
    fileimage::CFileImageMaker tree;
    ASSERT_TRUE(partsengine::WritePartsTreeForViewer(*engine_, tree));
    EXPECT_EQ(sent_[0].message, kPartsTree);
    EXPECT_EQ(sent_[0].block, tree.bytes);

    // The answer is sixteen bytes: the version as a four-byte integer, then a zero count for each
    // of the three states.
    Message(kPartDetails, 3);
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[1].message, kPartDetails);
    // The version, then states 1 to 3, none of whose stand-in sprites shows a surface.
    EXPECT_EQ(sent_[1].block, (std::vector<std::uint8_t>{45, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    for (const SSent& sent : sent_) {
        ASSERT_GE(sent.block.size(), 4u);
        EXPECT_EQ(sent.block[0], 45);
    }
}

// Stand-ins whose state sprites show the engine sprites the test gives them.
class CSurfaceSprite : public partstest::CRecordingSprite {
public:
    CSurfaceSprite() : CRecordingSprite(partsengine::kSpriteKindCG, 0, 0) {}
    // Replaces the caller's list with the one the test prepared, so a test decides exactly which
    // engine sprites a state shows.
    void CollectSprites(partsengine::EngineSpriteList& out) const override { out = shown; }
    partsengine::EngineSpriteList shown;
};

class CSurfaceLLParts : public partstest::CRecordingLLParts {
public:
    explicit CSurfaceLLParts(std::int32_t number) : CRecordingLLParts(number) {}
    // States are numbered from 1, the array from 0: slot 1 gives sprites[0] and slot 3 gives
    // sprites[2]. Other slots give an empty pointer.
    partsengine::SpritePtr GetSprite(std::int32_t slot) const override
    {
        return slot >= 1 && slot <= 3 ? sprites[slot - 1] : partsengine::SpritePtr();
    }
    // All three sprites exist from the start, so a state left alone by a test is a sprite with an
    // empty list, not a missing sprite.
    partsengine::SpritePtr sprites[3] = {partsengine::SpritePtr(new CSurfaceSprite()),
                                         partsengine::SpritePtr(new CSurfaceSprite()),
                                         partsengine::SpritePtr(new CSurfaceSprite())};
};

TEST_F(DPPartsTest, APartsImageHoldsEachStatesDistinctSurfacesRowByRow)
{
    const partsengine::LLPartsFactory previous = partsengine::GetLLPartsFactory();
    // The factory is global, so it is replaced only while this one part is made and put back
    // before the first ASSERT that could leave the test early. The cast of the part's view below
    // is valid because the part was made under this factory.
    partsengine::SetLLPartsFactory([](partsengine::CGUIComponent& part) {
        return partsengine::LLPartsPtr(new CSurfaceLLParts(part.GetNumber()));
    });
    auto part = engine_->MainScene().GetComponent(5);
    auto* ll = static_cast<CSurfaceLLParts*>(part->GetPartsView()->GetLLParts().Get());
    partsengine::SetLLPartsFactory(previous);

    // Rows of two pixels are kept wider in memory; the image carries them packed.
    common::CInterfacePtr<surfacefactory::CSurface> wide(new surfacefactory::CSurface());
    ASSERT_TRUE(wide->Create(2, 2, surfacefactory::SurfaceKind::ColourAndAlpha));
    // Two pixels of four bytes need 8 bytes. The row must be wider than that in memory, or the
    // test could not tell a packed copy from a plain one.
    ASSERT_GT(wide->GetPitch(), 8);
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 8; ++i) {
            // Row 0 holds 0 to 7 and row 1 holds 10 to 17, so a skipped row or copied padding
            // shows up as a wrong byte.
            wide->GetPixelAddress(0, y)[i] = static_cast<std::uint8_t>(10 * y + i);
        }
    }
    common::CInterfacePtr<surfacefactory::CSurface> dot(new surfacefactory::CSurface());
    ASSERT_TRUE(dot->Create(1, 1, surfacefactory::SurfaceKind::ColourAndAlpha));
    std::memcpy(dot->GetPixelAddress(0, 0), "\x01\x02\x03\x04", 4);
    const auto show = [](ISurface* surface) {
        auto sprite = std::make_shared<vosket::CSprite>();
        sprite->surface = common::CInterfacePtr<ISurface>::Share(surface);
        return sprite;
    };
    // State 1: the wide surface twice and a sprite without one; state 2 the dot; state 3 nothing.
    auto& first = *static_cast<CSurfaceSprite*>(ll->sprites[0].Get());
    // Three sprites make two entries: the repeated surface counts once, and the sprite without a
    // surface keeps a place of its own.
    first.shown = {show(wide.Get()), show(nullptr), show(wide.Get())};
    static_cast<CSurfaceSprite*>(ll->sprites[1].Get())->shown = {show(dot.Get())};

    // After the version, each state has its entry count and entries. An entry is a flag and, if
    // that is true, width, height and packed pixels. The whole image is 4 + (4 + 25 + 1) + (4 +
    // 13) + 4 = 55 bytes.
    fileimage::CFileImageMaker expected;
    expected.WriteInt(45);
    expected.WriteInt(2);
    expected.WriteBool(true);
    expected.WriteInt(2);
    expected.WriteInt(2);
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 8; ++i) {
            expected.WriteChar(static_cast<std::int8_t>(10 * y + i));
        }
    }
    // The sprite without a surface is this flag alone, with no size or pixels after it.
    expected.WriteBool(false);
    expected.WriteInt(1);
    expected.WriteBool(true);
    expected.WriteInt(1);
    expected.WriteInt(1);
    expected.WriteBytes("\x01\x02\x03\x04", 4);
    expected.WriteInt(0);

    Message(kHello, 7);
    Message(kPartDetails, 5);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].block, expected.bytes);
}

// A control's generated picture (a button with its text) is a surface without
// alpha: drawn opaque whatever its pixels' fourth bytes hold, and so it comes
// back. A surface with alpha keeps its own.
TEST_F(DPPartsTest, APartsImageCarriesTheAlphaAsDrawn)
{
    const partsengine::LLPartsFactory previous = partsengine::GetLLPartsFactory();
    partsengine::SetLLPartsFactory([](partsengine::CGUIComponent& part) {
        return partsengine::LLPartsPtr(new CSurfaceLLParts(part.GetNumber()));
    });
    auto part = engine_->MainScene().GetComponent(6);
    auto* ll = static_cast<CSurfaceLLParts*>(part->GetPartsView()->GetLLParts().Get());
    partsengine::SetLLPartsFactory(previous);

    common::CInterfacePtr<surfacefactory::CSurface> button(new surfacefactory::CSurface());
    ASSERT_TRUE(button->Create(2, 1, surfacefactory::SurfaceKind::ColourOnly));
    ASSERT_FALSE(button->HasAlpha());
    // Both pixels have 0 as their fourth byte. Copied as they are, they would arrive fully
    // transparent; the expected image has FF there because the surface has no alpha of its own.
    std::memcpy(button->GetPixelAddress(0, 0), "\x10\x20\x30\x00\xFF\xFF\xFF\x00", 8);
    common::CInterfacePtr<surfacefactory::CSurface> shaded(new surfacefactory::CSurface());
    ASSERT_TRUE(shaded->Create(1, 1, surfacefactory::SurfaceKind::ColourAndAlpha));
    // The fourth byte is 0x40, neither 0 nor FF, so forcing every surface opaque would be noticed.
    std::memcpy(shaded->GetPixelAddress(0, 0), "\x01\x02\x03\x40", 4);
    const auto show = [](ISurface* surface) {
        auto sprite = std::make_shared<vosket::CSprite>();
        sprite->surface = common::CInterfacePtr<ISurface>::Share(surface);
        return sprite;
    };
    static_cast<CSurfaceSprite*>(ll->sprites[0].Get())->shown = {show(button.Get()), show(shaded.Get())};

    fileimage::CFileImageMaker expected;
    expected.WriteInt(45);
    expected.WriteInt(2);
    expected.WriteBool(true);
    expected.WriteInt(2);
    expected.WriteInt(1);
    expected.WriteBytes("\x10\x20\x30\xFF\xFF\xFF\xFF\xFF", 8);
    expected.WriteBool(true);
    expected.WriteInt(1);
    expected.WriteInt(1);
    expected.WriteBytes("\x01\x02\x03\x40", 4);
    expected.WriteInt(0);
    expected.WriteInt(0);

    Message(kHello, 7);
    Message(kPartDetails, 6);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].block, expected.bytes);
}

TEST_F(DPPartsTest, NothingIsSentForAMissingPartOrAFailedWriter)
{
    Message(kHello, 7);
    // An unknown part number gets no reply at all, and the lookup must not create the part as
    // GetComponent would.
    Message(kPartDetails, 77);
    EXPECT_TRUE(sent_.empty());
    EXPECT_FALSE(engine_->MainScene().FindComponent(77)) << "asking makes no part";

    treeWorks_ = false;
    Message(kPartsTree);
    EXPECT_TRUE(sent_.empty());

    // treeWorks_ is still false here, but the oversized branch returns before looking at it. The
    // request is dropped and the viewer stays linked.
    hugeTree_ = true;
    Message(kPartsTree);
    EXPECT_TRUE(sent_.empty()) << "an image no frame can carry";
    EXPECT_TRUE(plugin_->IsRunning());
}

TEST_F(DPPartsTest, StartReportsWhetherTheToolStarted)
{
    startWorks_ = false;
    EXPECT_FALSE(plugin_->Start());
    startWorks_ = true;
    EXPECT_TRUE(plugin_->Start());
    EXPECT_TRUE(fronted_.empty()) << "no window to bring forward before the hello";
    Message(kHello, 7);
    EXPECT_TRUE(plugin_->Start()) << "a linked tool is not started again";
    // One failed and one successful launch. The third Start finds a linked viewer and brings its
    // window forward without launching.
    EXPECT_EQ(starts_, 2);
    EXPECT_EQ(fronted_, std::vector<std::uint64_t>{7}) << "its window comes to the front instead";
}

// The flags outlive the viewer's link, and each viewer is told them at its hello.
TEST_F(DPPartsTest, AViewerIsToldTheSceneTextFlagsAtItsHello)
{
    Message(kSceneTextSwitch, 1);
    EXPECT_TRUE(told_.empty()) << "nobody to tell before a hello";
    Message(kHello, 42);
    // Both flags are told, including the one still at 0, so a new viewer need not assume a
    // default.
    EXPECT_EQ(told_, (std::vector<STold>{{42, kSceneTextSwitch, 1}, {42, kSceneTextOption, 0}}));
    Message(kSceneTextOption, 1);
    Message(kClosed);
    // Cleared so that only the messages caused by the second hello are compared.
    told_.clear();
    Message(kHello, 43);
    EXPECT_EQ(told_, (std::vector<STold>{{43, kSceneTextSwitch, 1}, {43, kSceneTextOption, 1}}));
    EXPECT_TRUE(Texts().empty()) << "no scene text goes with them";
}

TEST(DPPartsPlugin, TheHostMakesItWithItsMenuText)
{
    common::CInterfacePtr<ITesselDebugPlugin> plugin(mainwindow::CreateDebugPlugin("DPParts", 1, 2));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(std::string(plugin->GetMenuText()), "パーツ(&P)"_sj);
    // The plug-in has no interface to offer for a default id and answers with null.
    EXPECT_EQ(plugin->GetInterface(common::InterfaceId{}), nullptr);
}

}  // namespace
}  // namespace dpparts
