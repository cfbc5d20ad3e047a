/*
 * Checks name handling, lookups, sound storage and the information text of a parsed flat. The
 * reader tests build the bytes of a flat in memory with a CFlatWriter, header first, then
 * optionally the main timeline, library and atlases. They pass them through the fixture's Parse
 * and query the resulting data object. Expected values are written out by hand, so a change to
 * lookup order, name order or text layout shows up as a failed comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "flat_test_support.h"
#include "parts/animation/flat_format.h"

namespace {

using flatpack::CFlatWriter;
using flattest::FlatReaderTest;
using flattest::Header;
using flattest::Item;
using partsengine::NormalizeFlatName;

TEST(NormalizeFlatNameTest, SlashesOutsideDoubleByteCharacters)
{
    // A byte in 0x81 to 0x9F or 0xE0 to 0xEF takes the next byte with it, so a slash there is half
    // of a character and stays. In "\x9F//" the first slash is such a second byte and only the
    // other one turns. 0x80 and 0xF0 sit just outside the ranges, and "x\x81" ends in a first byte
    // with nothing after it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"a/b/c", "a\\b\\c"},
        {"a\\b", "a\\b"},
        {"\x81/", "\x81/"},
        {"\x81/a/b", "\x81/a\\b"},
        {"\x9F//", "\x9F/\\"},
        {"\xE0/\xEF/", "\xE0/\xEF/"},
        {"\xF0/", "\xF0\\"},
        {"\x80/", "\x80\\"},
        {"x\x81", "x\x81"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(NormalizeFlatName(name), expected) << name;
    }
}

TEST_F(FlatReaderTest, LookupsByNameAndAtlasBeforePicture)
{
    CFlatWriter writer;
    writer.Header32(Header(15));
    // "both" goes into the library at 7 x 7 and into the atlas at 3 x 5, so the size that comes
    // back tells which one was asked first.
    writer.Library(
        {Item("dir\\pic", partsengine::kFlatItemPicture, writer.PictureData(flattest::PNG(10, 6), false)),
         Item("both", partsengine::kFlatItemPicture, writer.PictureData(flattest::PNG(7, 7), false)),
         Item("raw/slash", partsengine::kFlatItemSound, {1}),
         Item("motion", partsengine::kFlatItemStopMotion, writer.StopMotionData({"rect", 2, 0})),
         Item("motion2", partsengine::kFlatItemStopMotion, writer.StopMotionData({"dir/pic", 2, 0}))});
    writer.Atlases({{flattest::PNG(32, 32), {{"rect", 4, 4, 12, 9}, {"both", 0, 0, 3, 5}}}});
    auto data = Parse(writer.bytes);
    ASSERT_TRUE(data);

    // The lookup turns '/' into a backslash before it compares, so both spellings reach the stored
    // "dir\\pic". Case is not folded.
    EXPECT_TRUE(data->HasPicture("dir/pic"));
    EXPECT_TRUE(data->HasPicture("dir\\pic"));
    EXPECT_FALSE(data->HasPicture("DIR/pic"));
    // Stored with '/', so no lookup can find it.
    EXPECT_FALSE(data->GetSound("raw/slash"));
    EXPECT_FALSE(data->GetSound("raw\\slash"));

    // For an atlas name the picture handed out is the whole 32 pixel wide atlas, while
    // GetPictureSize below reports only the 3 x 5 rectangle.
    EXPECT_EQ(data->GetPicture("both")->GetWidth(), 32);
    EXPECT_TRUE(data->HasStopMotion("motion"));
    EXPECT_FALSE(data->HasTimeLine("motion"));
    EXPECT_FALSE(data->HasEmitter("motion"));

    struct Size {
        const char* name;
        int32_t width, height;
    };
    // A stop motion reports the size of the picture it names, from the atlas for "motion" and from
    // the library for "motion2". For "missing" the starting values -1 and -2 must survive, as an
    // unknown name leaves the arguments alone.
    for (const Size& s : {Size{"rect", 12, 9}, Size{"motion", 12, 9}, Size{"motion2", 10, 6},
                          Size{"both", 3, 5}, Size{"dir/pic", 10, 6}, Size{"missing", -1, -2}}) {
        int32_t width = -1, height = -2;
        data->GetPictureSize(s.name, width, height);
        EXPECT_EQ(width, s.width) << s.name;
        EXPECT_EQ(height, s.height) << s.name;
    }

    std::vector<std::string> names = {"stale"};
    data->GetPictureNames(names);
    // The old content of the vector is dropped. Atlas names come first, then library names, each
    // group sorted, and a name present in both is listed twice.
    EXPECT_EQ(names, (std::vector<std::string>{"both", "rect", "both", "dir\\pic"}));
    data->GetSoundNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"raw/slash"});
    EXPECT_EQ(data->FindLabelFrame("x"), -1);
}

TEST_F(FlatReaderTest, AddSoundReplacesAndRefusesEmptyBytes)
{
    partsengine::CFlatData data;
    // The empty string is a usable key. The refused empty sound must leave the earlier one in
    // place, which the size of 1 and the value 3 confirm.
    EXPECT_TRUE(data.AddSound("", {1, 2}));
    EXPECT_TRUE(data.AddSound("", {3}));
    EXPECT_FALSE(data.AddSound("", {}));
    auto sound = data.GetSound("");
    ASSERT_TRUE(sound);
    ASSERT_EQ(sound->GetSize(), 1);
    EXPECT_EQ(sound->GetData()[0], 3);
}

TEST_F(FlatReaderTest, InformationText)
{
    flatpack::SHeader header = Header(15);
    header.fps = 24;
    header.viewWidth = 1280;
    header.viewHeight = 720;
    header.cameraDistance = 2.5f;
    header.viewWidthMetres = 8.0f;
    header.partsWidth = 300;
    header.partsHeight = 200;

    CFlatWriter empty;
    empty.Header32(header);
    auto data = Parse(empty.bytes);
    ASSERT_TRUE(data);
    // Without a main timeline the end frame reads -1. The pixels per metre are derived from the
    // header: 1280 / 8.0 = 160.
    const std::string expectedEmpty =
        std::string("FPS\n > 24\n\n") + "ビューサイズ (px)\n > [1280, 720]\n\n"_sj +
        "カメラからの距離 (m)\n > 2.500000\n\n"_sj + "１ｍのピクセル数\n > 160.000000\n\n"_sj +
        "パーツとしてのサイズ (px)\n > [300, 200]\n\n"_sj + "終了フレーム\n > -1\n\n"_sj +
        "サウンド数\n > 0\n\n"_sj + "テクスチャ数\n > 0枚 0.000000 kb\n\n"_sj;
    EXPECT_EQ(data->GetInfoText(), expectedEmpty);

    CFlatWriter pictures;
    pictures.Header32(header);
    pictures.MainTimeLine({});
    auto opaqueTop = [](int, int y) { return y < 30; };
    pictures.Library(
        {Item("a", partsengine::kFlatItemPicture, pictures.PictureData(flattest::PNG(100, 60), true)),
         Item("b", partsengine::kFlatItemPicture,
              pictures.PictureData(flattest::PNG(3, 1, opaqueTop), false)),
         Item("s", partsengine::kFlatItemSound, {1})});
    pictures.Atlases({{flattest::PNG(64, 64), {{"r", 0, 0, 1, 1}}}});
    data = Parse(pictures.bytes);
    ASSERT_TRUE(data);
    const std::string text = data->GetInfoText();
    // An empty main timeline gives end frame 0 instead of -1. The atlas is not counted among the 2
    // textures, and the total is the sum of both entries, 48 + 0.015625.
    const std::string tail = std::string("終了フレーム\n > 0\n\n"_sj) + "サウンド数\n > 1\n\n"_sj +
                             "テクスチャ数\n > 2枚 48.015625 kb\n\n"_sj +
                             " >> a [100 x 60]\n >> αマップあり ミップマップあり\n >> 48.000000 kb\n\n"_sj +
                             " >> b [3 x 1]\n >> αマップあり ミップマップなし\n >> 0.015625 kb\n\n"_sj;
    // If the text were shorter than the tail, the unsigned subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Built once and kept.
    data->infoText += "!";
    EXPECT_EQ(data->GetInfoText(), text + "!");
}

}  // namespace
