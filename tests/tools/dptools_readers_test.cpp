// What the debug tools read from the engine, written by the engine's own
// writers: the log channels, one part's pictures and the whole parts tree,
// read back whole, and every damaged form refused without a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "debugtools/dp_log.h"
#include "dptools/log/channel_block.h"
#include "dptools/parts/part_details.h"
#include "dptools/parts/parts_tree.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_model.h"
#include "parts/core/parts_save_data.h"
#include "parts/core/projection.h"

namespace dptools {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every shorter piece of a block, and the block with a byte more.
std::vector<Bytes> Damaged(const Bytes& block)
{
    std::vector<Bytes> damaged;
    for (std::size_t size = 0; size < block.size(); ++size) {
        damaged.emplace_back(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
    }
    Bytes longer = block;
    longer.push_back(0);
    damaged.push_back(longer);
    return damaged;
}

TEST(DptoolsReaders, LogChannelsReadBackAsTheLogWroteThem)
{
    common::CInterfacePtr<dplogviewer::CDPLog> log(new dplogviewer::CDPLog());
    const std::int32_t title = log->Create("title");
    log->AddText(title, "up\nnext\r\n");
    log->Create("タイトル"_sj);
    std::vector<SLogChannel> channels;
    ASSERT_TRUE(ReadChannelBlock(log->MakeChannelBlock(), channels));
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0].name, "Ketri");
    EXPECT_EQ(channels[1].name, "title");
    EXPECT_EQ(channels[1].text, "up\r\nnext\r\n");
    EXPECT_EQ(channels[2].name, std::string("タイトル"_sj));
    EXPECT_EQ(channels[2].text, "");

    for (const Bytes& damaged : Damaged(log->MakeChannelBlock())) {
        EXPECT_FALSE(ReadChannelBlock(damaged, channels)) << damaged.size() << " bytes";
        EXPECT_TRUE(channels.empty());
    }
    // A count far beyond the bytes is refused before anything is made for it.
    fileimage::CFileImageMaker huge;
    huge.WriteInt(0x7FFFFFFF);
    huge.WriteString("a");
    huge.WriteString("b");
    EXPECT_FALSE(ReadChannelBlock(huge.bytes, channels));
    huge.bytes.assign({0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_FALSE(ReadChannelBlock(huge.bytes, channels));
}

TEST(DptoolsReaders, LogTextIsShownWithLineFeedsInUtf8)
{
    const struct {
        std::string sjis;
        std::string shown;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb", "a\nb"},
        {"a\n\nb", "a\n\nb"},
        {"ログ\r\n"_sj, "\xE3\x83\xAD\xE3\x82\xB0\n"},
        // A byte that is no Shift_JIS is shown as a question mark, the rest as it is.
        {"ok \x80!", "ok ?!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogTextForView(c.sjis), c.shown) << c.sjis;
    }
}

// The details block as the engine lays it out: the version, then per state the
// surfaces, each a presence flag and, when present, its size and pixels.
Bytes DetailsBlock(const std::vector<std::vector<std::pair<int, int>>>& states)
{
    fileimage::CFileImageMaker maker;
    maker.WriteInt(partsengine::kPartsSaveVersion);
    for (const auto& surfaces : states) {
        maker.WriteInt(static_cast<std::int32_t>(surfaces.size()));
        for (const auto& [width, height] : surfaces) {
            maker.WriteBool(width > 0);
            if (width > 0) {
                maker.WriteInt(width);
                maker.WriteInt(height);
                for (int i = 0; i < width * height; ++i) {
                    const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(i), 0x40, 0xC0, 0xFF};
                    maker.WriteBytes(pixel, 4);
                }
            }
        }
    }
    return maker.bytes;
}

TEST(DptoolsReaders, APartsPicturesReadBackPerState)
{
    SPartDetails details;
    ASSERT_TRUE(ReadPartDetails(DetailsBlock({{{3, 2}, {0, 0}}, {}, {{1, 1}}}), details));
    EXPECT_EQ(details.version, partsengine::kPartsSaveVersion);
    ASSERT_EQ(details.states[0].size(), 2u);
    EXPECT_TRUE(details.states[0][0].present);
    EXPECT_EQ(details.states[0][0].width, 3);
    EXPECT_EQ(details.states[0][0].height, 2);
    ASSERT_EQ(details.states[0][0].pixels.size(), 24u);
    EXPECT_EQ((Bytes(details.states[0][0].pixels.begin() + 20, details.states[0][0].pixels.end())),
              (Bytes{5, 0x40, 0xC0, 0xFF}))
        << "the pixels keep their order, the last one last";
    EXPECT_FALSE(details.states[0][1].present);
    EXPECT_TRUE(details.states[1].empty());
    ASSERT_EQ(details.states[2].size(), 1u);

    // What the engine sends for a part without any surface.
    const Bytes none = DetailsBlock({{}, {}, {}});
    ASSERT_TRUE(ReadPartDetails(none, details));
    EXPECT_EQ(none.size(), 16u);

    for (const Bytes& damaged : Damaged(DetailsBlock({{{3, 2}}, {{0, 0}}, {}}))) {
        EXPECT_FALSE(ReadPartDetails(damaged, details)) << damaged.size() << " bytes";
        EXPECT_TRUE(details.states[0].empty());
    }
    // Sizes that would need more pixels than the block holds, or none at all.
    for (const auto& [width, height] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {0x40000000, 1}, {1, 0x7FFFFFFF}, {-1, 1}, {1, 0}}) {
        fileimage::CFileImageMaker maker;
        maker.WriteInt(partsengine::kPartsSaveVersion);
        maker.WriteInt(1);
        maker.WriteBool(true);
        maker.WriteInt(width);
        maker.WriteInt(height);
        maker.WriteInt(0);
        maker.WriteInt(0);
        EXPECT_FALSE(ReadPartDetails(maker.bytes, details)) << width << " x " << height;
    }
}

TEST(DptoolsReaders, ThePartsTreeIsReadByThePartsEnginesOwnLoader)
{
    std::string error;
    // No game here: the pictures' set is empty, which parts without pictures never ask.
    ASSERT_TRUE(PreparePartsLoader("code.qcf", error)) << error;
    partsengine::SetPartsScreenSize(800, 600);
    partsengine::CreateDefaultProjection(800, 600);
    Bytes image;
    {
        partsengine::CGUIEngine engine;
        const auto parent = engine.MainScene().GetComponent(5);
        ASSERT_TRUE(parent);
        parent->SetPos(12.5f, 40.0f);
        parent->Model().z = 3;
        parent->Model().alpha = 128;
        parent->Model().comment = "panel";
        parent->AddChild(7);
        const auto child = engine.MainScene().GetComponent(7);
        ASSERT_TRUE(child);
        child->Model().shown = false;
        fileimage::CFileImageMaker maker;
        ASSERT_TRUE(partsengine::WritePartsTreeForViewer(engine, maker));
        image = maker.bytes;
    }
    std::vector<SPartNode> parts;
    ASSERT_TRUE(ReadPartsTree(image, parts, error)) << error;
    const auto find = [&parts](std::int32_t number) -> const SPartNode* {
        for (const SPartNode& part : parts) {
            if (part.number == number) {
                return &part;
            }
        }
        return nullptr;
    };
    const SPartNode* parent = find(5);
    const SPartNode* child = find(7);
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(parent->x, 12.5f);
    EXPECT_EQ(parent->y, 40.0f);
    EXPECT_EQ(parent->z, 3);
    EXPECT_EQ(parent->alpha, 128);
    EXPECT_EQ(parent->comment, "panel");
    EXPECT_TRUE(parent->shown);
    EXPECT_EQ(parent->children, std::vector<std::int32_t>{7});
    EXPECT_EQ(child->parent, 5);
    EXPECT_FALSE(child->shown);
    EXPECT_EQ(child->typeName, partsengine::GetPartsTypeName(child->type));
    EXPECT_FALSE(child->typeName.empty());
    for (std::size_t i = 1; i < parts.size(); ++i) {
        EXPECT_LT(parts[i - 1].number, parts[i].number) << "in number order";
    }

    // A tree cut short is refused by the loader, never half read.
    for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{4}, image.size() / 2}) {
        const Bytes damaged(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(ReadPartsTree(damaged, parts, error)) << size << " bytes";
        EXPECT_TRUE(parts.empty());
        EXPECT_FALSE(error.empty());
    }
    Bytes future = image;
    future[0] = static_cast<std::uint8_t>(partsengine::kPartsSaveVersion + 1);
    EXPECT_FALSE(ReadPartsTree(future, parts, error));
    partsengine::SetPartsScreenSize(0, 0);
}

}  // namespace
}  // namespace dptools
