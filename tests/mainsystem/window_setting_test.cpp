/*
 * Checks that window settings survive a round trip through their save file, that files of older
 * versions can still be read, and that damaged ones are refused. The settings are built on an
 * in-memory ISaveData, and the tests either go through Load and Save or hand bytes straight to the
 * parser. The fixture holds the store and collects message box texts in notices, so a test can
 * tell a silent failure from one the player is told about.
 */
#include "mainsystem/window_setting.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "platform/message_box.h"

namespace {

using mainwindow::SWindowSetting;

class CMemorySaveData : public common::SuicideRefCounter<ISaveData> {
public:
    bool Write(const std::string& name, const std::vector<std::uint8_t>& data) override
    {
        // Fails before touching the map, so the earlier contents of the file stay as they were.
        if (failWrites) {
            return false;
        }
        files[name] = data;
        return true;
    }
    // A missing name returns false and leaves data untouched, while a stored empty file returns
    // true with zero bytes.
    bool Read(const std::string& name, std::vector<std::uint8_t>& data) override
    {
        const auto found = files.find(name);
        if (found == files.end()) {
            return false;
        }
        data = found->second;
        return true;
    }
    bool Exists(const std::string& name) override { return files.count(name) != 0; }
    bool Delete(const std::string& name) override
    {
        files.erase(name);
        return true;
    }

    std::map<std::string, std::vector<std::uint8_t>> files;
    bool failWrites = false;
};

class WindowSettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = new CMemorySaveData;
        holder = common::CInterfacePtr<ISaveData>(data);
        // The responder answers OK at once, so no test waits for a click, and the texts are kept
        // in the order they were raised.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            notices.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }
    // The responder captured this fixture, so it has to be replaced before the fixture is
    // destroyed; a later message box would otherwise write into a dead notices.
    void TearDown() override { platform::SetMessageBoxResponder({}); }

    SWindowSetting Fresh() { return SWindowSetting(holder); }

    // Plain pointer to the object that holder keeps alive, used to reach files and failWrites
    // directly.
    CMemorySaveData* data = nullptr;
    common::CInterfacePtr<ISaveData> holder;
    std::vector<std::string> notices;
};

// An older file, field by field as that version wrote it.
std::vector<std::uint8_t> OlderImage(std::int32_t version)
{
    fileimage::CFileImageMaker maker;
    maker.WriteString("QWS");
    maker.WriteInt(version);
    maker.WriteInt(0);  // keepDesktopMode
    maker.WriteInt(0);  // scalingFilter
    // The numbers 77 and 88 stand where retired values were: version 1 holds only the first,
    // versions 2 to 6 both, version 7 only the second, version 8 neither.
    if (version >= 1 && version <= 6) {
        maker.WriteInt(77);
    }
    if (version >= 2 && version <= 7) {
        maker.WriteInt(88);
    }
    if (version >= 3) {
        maker.WriteInt(0);
    }
    if (version >= 4) {
        maker.WriteBool(false);
        maker.WriteBool(false);
    }
    maker.WriteInt(1);  // startFullScreen
    maker.WriteInt(10);
    maker.WriteInt(20);
    maker.WriteInt(640);
    maker.WriteInt(360);
    if (version >= 5) {
        maker.WriteFloat(0.5f);
    }
    if (version >= 6) {
        maker.WriteBool(false);
    }
    // A plain return would copy bytes, because it is a member of a local; the move hands the
    // buffer over.
    return std::move(maker.bytes);
}

// The 47 bytes are the tag with its terminator (4), ten four-byte numbers including the version
// (40) and three one-byte flags (3). The last flag, resizable, therefore sits at 46.
TEST_F(WindowSettingTest, CurrentFileReadAndWrittenGivesTheSame47Bytes)
{
    SWindowSetting setting = Fresh();
    setting.keepDesktopMode = false;
    setting.scalingFilter = 0;
    setting.confirmQuit = false;
    setting.startFullScreen = true;
    setting.x = -5;
    setting.y = 30;
    setting.width = 1024;
    setting.height = 576;
    setting.scale = 0.75f;
    setting.resizable = false;
    ASSERT_TRUE(setting.Save());
    const std::vector<std::uint8_t> written = data->files.at("WindowSetting.sav");
    ASSERT_EQ(written.size(), 47u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), std::string("QWS\0", 4));
    EXPECT_EQ(written[4], 8);
    EXPECT_EQ(written[20], 1) << "confirmReturnToTitle is a byte at 20";
    EXPECT_EQ(written[21], 0);
    EXPECT_EQ(written[46], 0);

    SWindowSetting loaded = Fresh();
    ASSERT_TRUE(loaded.Load());
    EXPECT_FALSE(loaded.keepDesktopMode);
    EXPECT_TRUE(loaded.startFullScreen);
    EXPECT_EQ(loaded.x, -5);
    EXPECT_EQ(loaded.height, 576);
    EXPECT_EQ(loaded.scale, 0.75f);
    EXPECT_FALSE(loaded.resizable);
    ASSERT_TRUE(loaded.Save());
    EXPECT_EQ(data->files.at("WindowSetting.sav"), written);
    EXPECT_TRUE(notices.empty());
}

// If the retired 77 in a version 1 file were not skipped, it would be read as startFullScreen and
// the 1 after it as x, so expecting 10 for x catches a shift by one field.
TEST_F(WindowSettingTest, OlderVersionsSkipRetiredValuesAndDefaultWhatTheyLack)
{
    struct Case {
        std::int32_t version;
        bool minimizeOnDeactivate;
        bool confirmations;
        float scale;
        bool resizable;
    };
    // Each file stores false for every flag it has and 0.5 as its scale.
    const Case cases[] = {
        {0, true, true, 1.0f, true},   {1, true, true, 1.0f, true},    {2, true, true, 1.0f, true},
        {5, false, false, 0.5f, true}, {7, false, false, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SWindowSetting setting = Fresh();
        ASSERT_TRUE(mainwindow::ParseWindowSetting(OlderImage(c.version), setting));
        EXPECT_FALSE(setting.keepDesktopMode);
        EXPECT_EQ(setting.scalingFilter, 0);
        EXPECT_EQ(setting.minimizeOnDeactivate, c.minimizeOnDeactivate);
        EXPECT_EQ(setting.confirmReturnToTitle, c.confirmations);
        EXPECT_EQ(setting.confirmQuit, c.confirmations);
        EXPECT_TRUE(setting.startFullScreen);
        EXPECT_EQ(setting.x, 10) << "the retired values were skipped";
        EXPECT_EQ(setting.width, 640);
        EXPECT_EQ(setting.height, 360);
        EXPECT_EQ(setting.scale, c.scale);
        EXPECT_EQ(setting.resizable, c.resizable);
    }
}

TEST_F(WindowSettingTest, UnreadableFilesFailWithoutAMessage)
{
    std::vector<std::vector<std::uint8_t>> broken;
    // For version 8 OlderImage produces the current layout, so the one byte changed afterwards is
    // what makes the file unreadable.
    std::vector<std::uint8_t> newer = OlderImage(8);
    newer[4] = 9;
    broken.push_back(newer);
    std::vector<std::uint8_t> negative = OlderImage(8);
    // Byte 7 is the top byte of the little-endian version, so 0x80 there makes the number
    // negative.
    negative[7] = 0x80;
    broken.push_back(negative);
    std::vector<std::uint8_t> wrongTag = OlderImage(8);
    wrongTag[0] = 'X';
    broken.push_back(wrongTag);
    const std::vector<std::uint8_t> whole = mainwindow::MakeWindowSettingImage(Fresh());
    // Cuts the 47-byte image to every length from 1 to 46. Length 0 is left out because an empty
    // file does raise a message.
    for (std::size_t length = 1; length < whole.size(); ++length) {
        broken.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    }
    for (const auto& image : broken) {
        SCOPED_TRACE(image.size());
        data->files["WindowSetting.sav"] = image;
        SWindowSetting setting = Fresh();
        EXPECT_FALSE(setting.Load());
    }
    EXPECT_TRUE(notices.empty());
}

TEST_F(WindowSettingTest, MissingFileKeepsDefaultsAndAnEmptyOneTellsThePlayer)
{
    SWindowSetting setting = Fresh();
    EXPECT_TRUE(setting.Load());
    EXPECT_EQ(setting.width, 0);
    EXPECT_EQ(setting.scale, 1.0f);
    EXPECT_TRUE(notices.empty());
    data->files["WindowSetting.sav"] = {};
    EXPECT_FALSE(setting.Load());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "セーブファイル【 WindowSetting.sav 】\nの読み込みに失敗しました"_sj);
    data->failWrites = true;
    EXPECT_FALSE(setting.Save());
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], "セーブファイル【 WindowSetting.sav 】\nの保存に失敗しました"_sj);
    EXPECT_TRUE(setting.Delete());
}

// NaN compares false with both bounds, so a plain range check would let it through; it has to come
// back as 1. Of the ordinary numbers, 0 rises to 0.1, 50 drops to 1 and 0.3 returns exactly.
TEST_F(WindowSettingTest, AStoredScaleOutsideItsRangeIsBroughtBack)
{
    const struct {
        float stored;
        float read;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 1.0f}, {0.0f, 0.1f}, {50.0f, 1.0f}, {0.3f, 0.3f}};
    for (const auto& c : cases) {
        SWindowSetting written = Fresh();
        written.scale = c.stored;
        SWindowSetting setting = Fresh();
        ASSERT_TRUE(mainwindow::ParseWindowSetting(mainwindow::MakeWindowSettingImage(written), setting));
        EXPECT_EQ(setting.scale, c.read) << c.stored;
    }
}

}  // namespace
