/*
 * Keeps named, typed values in memory and moves them to and from one packed save file. Setters and
 * getters touch only properties_; Load and Save go through ReadFile, which unpacks the file and
 * has ParseBody rebuild the map that MakeBody wrote. Three flags steer Save: loaded_ says the map
 * already stands for the file, changed_ that a setter stored something, refused_ that a file which
 * could not be taken still needs its backup. The free functions at the end run one store, so it
 * must be created before it is loaded or saved.
 */
#include "vmlib/commonsystemdata/common_system_data.h"

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "vmlib/savedata/refused_file.h"
#include "vmlib/savedata/zlib_store_file.h"

namespace commonsystemdata {

namespace {

constexpr auto& kReadFailed = "セーブファイル【 %s 】\nの読み込みに失敗しました"_sj;
constexpr auto& kSaveFailed = "セーブファイル【 %s 】\nの保存に失敗しました"_sj;

// Owns the one store; pointers handed out by GetCommonSystemData die with it on Destroy or on the
// next Create.
std::unique_ptr<CCommonSystemData> g_store;

}  // namespace

CCommonSystemData::CCommonSystemData(common::CInterfacePtr<ISaveData> saveData)
    : saveData_(std::move(saveData))
{
}

// T is deduced from both the member pointer and the value, so the two must agree. A name keeps its
// first type: after SetInt("a", 1), SetFloat("a", 2.0f) returns false and the int stays 1. A new
// name gets its entry here, and changed_ is set even when the value equals the old one.
template <class T>
bool CCommonSystemData::Set(const std::string& name, std::int32_t type, T CProperty::*field, const T& value)
{
    auto found = properties_.find(name);
    if (found != properties_.end() && found->second.type != type) {
        return false;
    }
    CProperty& property = found != properties_.end() ? found->second : properties_[name];
    property.type = type;
    property.*field = value;
    changed_ = true;
    return true;
}

bool CCommonSystemData::SetInt(const std::string& name, std::int32_t value)
{
    return Set(name, kInt, &CProperty::intValue, value);
}

bool CCommonSystemData::SetFloat(const std::string& name, float value)
{
    return Set(name, kFloat, &CProperty::floatValue, value);
}

bool CCommonSystemData::SetString(const std::string& name, const std::string& value)
{
    return Set(name, kString, &CProperty::stringValue, value);
}

bool CCommonSystemData::SetBool(const std::string& name, bool value)
{
    return Set(name, kBool, &CProperty::boolValue, value);
}

namespace {

// An absent name and one stored under another type both give null, so the getters return false for
// either and leave the caller's value untouched.
const CProperty* Find(const PropertyMap& properties, const std::string& name, std::int32_t type)
{
    const auto found = properties.find(name);
    return found != properties.end() && found->second.type == type ? &found->second : nullptr;
}

}  // namespace

bool CCommonSystemData::GetInt(const std::string& name, std::int32_t& value) const
{
    const CProperty* property = Find(properties_, name, kInt);
    return property != nullptr && ((value = property->intValue), true);
}

bool CCommonSystemData::GetFloat(const std::string& name, float& value) const
{
    const CProperty* property = Find(properties_, name, kFloat);
    return property != nullptr && ((value = property->floatValue), true);
}

bool CCommonSystemData::GetString(const std::string& name, std::string& value) const
{
    const CProperty* property = Find(properties_, name, kString);
    return property != nullptr && ((value = property->stringValue), true);
}

bool CCommonSystemData::GetBool(const std::string& name, bool& value) const
{
    const CProperty* property = Find(properties_, name, kBool);
    return property != nullptr && ((value = property->boolValue), true);
}

// The layout is the entry count, then name, type and value per entry: a single int "a" of 5 gives
// 1, "a", 1, 5. ParseBody reads in the same order, so the two must change together. Entry order
// follows the unordered map and carries no meaning.
std::vector<std::uint8_t> CCommonSystemData::MakeBody(const PropertyMap& properties)
{
    fileimage::CFileImageMaker maker;
    maker.WriteInt(static_cast<std::int32_t>(properties.size()));
    for (const auto& [name, property] : properties) {
        maker.WriteString(name);
        maker.WriteInt(property.type);
        switch (property.type) {
            case kInt:
                maker.WriteInt(property.intValue);
                break;
            case kFloat:
                maker.WriteFloat(property.floatValue);
                break;
            case kString:
                maker.WriteString(property.stringValue);
                break;
            // Maps filled by the setters or by ParseBody hold only the four real types, so for
            // them this is kBool, stored as a full int.
            default:
                maker.WriteInt(property.boolValue ? 1 : 0);
                break;
        }
    }
    return std::move(maker.bytes);
}

// Adds to the map as it reads, so after a failure the entries before the bad one are already in it
// and callers must drop them. An empty body is a valid store without values.
bool CCommonSystemData::ParseBody(const std::vector<std::uint8_t>& body, PropertyMap& properties)
{
    if (body.empty()) {
        return true;
    }
    fileimage::CFileImageAnalyser reader(body);
    std::int32_t count = 0;
    if (!reader.ReadInt(count)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::string name;
        CProperty property;
        if (!reader.ReadString(name) || !reader.ReadInt(property.type)) {
            return false;
        }
        std::int32_t flag = 0;
        bool read = false;
        switch (property.type) {
            case kInt:
                read = reader.ReadInt(property.intValue);
                break;
            case kFloat:
                read = reader.ReadFloat(property.floatValue);
                break;
            case kString:
                read = reader.ReadString(property.stringValue);
                break;
            case kBool:
                read = reader.ReadInt(flag);
                property.boolValue = flag != 0;
                break;
            // An unknown type leaves read false: the length of its value is not known, so nothing
            // after it could be located.
            default:
                break;
        }
        if (!read) {
            return false;
        }
        properties[name] = std::move(property);
    }
    return true;
}

CCommonSystemData::ERead CCommonSystemData::ReadFile(PropertyMap& properties)
{
    if (!saveData_ || !saveData_->Exists(kFileName)) {
        return ERead::Missing;
    }
    std::vector<std::uint8_t> file;
    if (!saveData_->Read(kFileName, file) || file.empty()) {
        return ERead::Unreadable;
    }
    std::vector<std::uint8_t> body;
    switch (savedata::UnpackStoreFile(kSignature, file, body)) {
        case savedata::EStoreFile::Refused:
            return ERead::Refused;
        case savedata::EStoreFile::Empty:
            return ERead::Missing;
        case savedata::EStoreFile::Body:
            break;
    }
    return ParseBody(body, properties) ? ERead::Taken : ERead::Refused;
}

bool CCommonSystemData::Load()
{
    PropertyMap properties;
    switch (ReadFile(properties)) {
        // Without a file the values set so far stay, and the store counts as loaded, so Save
        // writes them without reading a file first.
        case ERead::Missing:
            loaded_ = true;
            return true;
        case ERead::Unreadable:
            refused_ = true;
            return usernotice::Error(common::Format(kReadFailed, kFileName));
        case ERead::Refused:
            refused_ = true;
            return false;
        case ERead::Taken:
            break;
    }
    properties_ = std::move(properties);
    loaded_ = true;
    refused_ = false;
    return true;
}

bool CCommonSystemData::Save()
{
    if (!loaded_ && !changed_) {
        return true;
    }
    PropertyMap merged;
    if (!loaded_) {
        // The program set values without loading: the file's others stay.
        const ERead read = ReadFile(merged);
        if (read == ERead::Refused || read == ERead::Unreadable) {
            // ParseBody may have filled part of the map before it failed.
            merged.clear();
            refused_ = true;
        }
    }
    // The store's values go in last, so they win over the file's under the same name, whatever
    // type the file had.
    for (const auto& [name, property] : properties_) {
        merged[name] = property;
    }
    std::vector<std::uint8_t> file;
    if (!savedata::PackStoreFile(kSignature, MakeBody(merged), file)) {
        return false;
    }
    // Packing comes first, so a failure there leaves the refused file untouched; the backup has to
    // be made before Write replaces that file.
    if (refused_) {
        if (!saveData_ || !savedata::KeepRefusedFile(*saveData_.Get(), kFileName)) {
            return usernotice::Error(common::Format(kSaveFailed, kFileName));
        }
        refused_ = false;
    }
    if (!saveData_ || !saveData_->Write(kFileName, file)) {
        return usernotice::Error(common::Format(kSaveFailed, kFileName));
    }
    return true;
}

bool CreateCommonSystemData()
{
    DestroyCommonSystemData();
    g_store = std::make_unique<CCommonSystemData>(savedata::CreateSaveData());
    return true;
}

void DestroyCommonSystemData()
{
    g_store.reset();
}

CCommonSystemData* GetCommonSystemData()
{
    return g_store.get();
}

bool LoadCommonSystemData()
{
    return g_store && g_store->Load();
}

bool SaveCommonSystemData()
{
    return g_store && g_store->Save();
}

}  // namespace commonsystemdata
