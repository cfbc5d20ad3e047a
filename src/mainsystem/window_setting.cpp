/*
 * Keeps the main window's settings in a save file: Save turns the fields into a versioned image,
 * and Load reads it back through ParseWindowSetting. The image has no field names, so writer and
 * parser must agree on order and width, and a new field needs a higher version plus a version test
 * in the parser. Fields that an older image lacks keep the values they had before loading.
 */
#include "mainsystem/window_setting.h"

#include <cmath>
#include <cstring>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "vmlib/savedata/save_data.h"

namespace mainwindow {

namespace {

constexpr char kTag[4] = {'Q', 'W', 'S', '\0'};
constexpr auto& kReadFailed = "セーブファイル【 %s 】\nの読み込みに失敗しました"_sj;
constexpr auto& kWriteFailed = "セーブファイル【 %s 】\nの保存に失敗しました"_sj;
// x, y, width and height.
constexpr std::size_t kPlacementBytes = 16;

// For flags written with WriteInt; those written with WriteBool must be read with ReadBool. The
// flag stays unchanged when the read fails.
bool ReadFlag(fileimage::CFileImageAnalyser& reader, bool& flag)
{
    std::int32_t value = 0;
    if (!reader.ReadInt(value)) {
        return false;
    }
    flag = value != 0;
    return true;
}

}  // namespace

SWindowSetting::SWindowSetting() : SWindowSetting(savedata::CreateSaveData()) {}

SWindowSetting::SWindowSetting(common::CInterfacePtr<ISaveData> data) : saveData(std::move(data)) {}

float ClampScale(float scale)
{
    // NaN fails both comparisons below and would pass through unclamped. Otherwise 0.05 becomes
    // 0.1, 1.5 becomes 1 and 0.5 stays.
    if (std::isnan(scale)) {
        return 1.0f;
    }
    return scale < 0.1f ? 0.1f : (scale > 1.0f ? 1.0f : scale);
}

std::vector<std::uint8_t> MakeWindowSettingImage(const SWindowSetting& setting)
{
    fileimage::CFileImageMaker maker;
    maker.WriteBytes(kTag, 4);
    // Images are written in the current version only; the older layouts exist just for reading.
    maker.WriteInt(SWindowSetting::kVersion);
    maker.WriteInt(setting.keepDesktopMode ? 1 : 0);
    maker.WriteInt(setting.scalingFilter);
    maker.WriteInt(setting.minimizeOnDeactivate ? 1 : 0);
    maker.WriteBool(setting.confirmReturnToTitle);
    maker.WriteBool(setting.confirmQuit);
    maker.WriteInt(setting.startFullScreen ? 1 : 0);
    maker.WriteInt(setting.x);
    maker.WriteInt(setting.y);
    maker.WriteInt(setting.width);
    maker.WriteInt(setting.height);
    maker.WriteFloat(setting.scale);
    maker.WriteBool(setting.resizable);
    return std::move(maker.bytes);
}

// Fields are stored as they are read, so after a false result the earlier ones may already hold
// values from the image.
bool ParseWindowSetting(const std::vector<std::uint8_t>& image, SWindowSetting& setting)
{
    fileimage::CFileImageAnalyser reader(image);
    char tag[4] = {};
    std::uint32_t version = 0;
    // A newer version is refused because its layout is unknown. Read as unsigned, a stored -1
    // becomes 4294967295 and is refused too.
    if (!reader.ReadBytes(tag, 4) || std::memcmp(tag, kTag, 4) != 0 || !reader.ReadUInt(version) ||
        version > static_cast<std::uint32_t>(SWindowSetting::kVersion)) {
        return false;
    }
    std::int32_t filter = 0;
    if (!ReadFlag(reader, setting.keepDesktopMode) || !reader.ReadInt(filter)) {
        return false;
    }
    setting.scalingFilter = filter;
    // Two retired values: one in versions 1 to 6, one in versions 2 to 7.
    if (version >= 1 && version <= 6 && !reader.Skip(4)) {
        return false;
    }
    // The ranges overlap: versions 2 to 6 skip eight bytes in all, versions 1 and 7 skip four, and
    // the others none.
    if (version >= 2 && version <= 7 && !reader.Skip(4)) {
        return false;
    }
    if (version >= 3 && !ReadFlag(reader, setting.minimizeOnDeactivate)) {
        return false;
    }
    if (version >= 4 &&
        (!reader.ReadBool(setting.confirmReturnToTitle) || !reader.ReadBool(setting.confirmQuit))) {
        return false;
    }
    // Checking all 16 bytes at once lets the loop below ignore its read results, and a short image
    // leaves the placement untouched.
    if (!ReadFlag(reader, setting.startFullScreen) || reader.GetRemaining() < kPlacementBytes) {
        return false;
    }
    std::int32_t placement[4] = {};
    for (std::int32_t& value : placement) {
        reader.ReadInt(value);
    }
    setting.x = placement[0];
    setting.y = placement[1];
    setting.width = placement[2];
    setting.height = placement[3];
    if (version >= 5) {
        float scale = 1.0f;
        if (!reader.ReadFloat(scale)) {
            return false;
        }
        // A scale out of its range would size the window at zero or beyond any screen.
        setting.scale = ClampScale(scale);
    }
    if (version >= 6 && !reader.ReadBool(setting.resizable)) {
        return false;
    }
    return true;
}

bool SWindowSetting::Load()
{
    ISaveData* data = saveData.Get();
    // No file yet, as on a first start, is a success that keeps the present values.
    if (data == nullptr || !data->Exists(fileName)) {
        return true;
    }
    std::vector<std::uint8_t> image;
    // An existing but empty file counts as a failed read and is reported to the user.
    if (!data->Read(fileName, image) || image.empty()) {
        return usernotice::Error(common::Format(kReadFailed, fileName.c_str()));
    }
    // A wrong tag, a newer version or a short image gives false without a notice.
    return ParseWindowSetting(image, *this);
}

bool SWindowSetting::Save()
{
    ISaveData* data = saveData.Get();
    // Unlike in Load, a missing save-data object is an error here, since the settings would be
    // lost.
    if (data == nullptr || !data->Write(fileName, MakeWindowSettingImage(*this))) {
        return usernotice::Error(common::Format(kWriteFailed, fileName.c_str()));
    }
    return true;
}

bool SWindowSetting::Delete()
{
    ISaveData* data = saveData.Get();
    // Failure shows only in the result; no notice is given.
    return data != nullptr && data->Delete(fileName);
}

}  // namespace mainwindow
