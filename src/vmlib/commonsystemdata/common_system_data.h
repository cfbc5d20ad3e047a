// Named, typed values shared by every play of the game, kept in one packed
// file of the save folder that the program loads when it asks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/interface_ptr.h"
#include "vmlib/savedata/save_data.h"

namespace commonsystemdata {

inline constexpr char kFileName[] = "CommonSystemData.sav";
inline constexpr char kSignature[] = "CSD";

enum EPropertyType : std::int32_t { kNone = 0, kInt = 1, kFloat = 2, kString = 3, kBool = 4 };

class CProperty {
public:
    virtual ~CProperty() = default;
    std::int32_t type = kNone;
    std::int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
    bool boolValue = false;
};

using PropertyMap = std::unordered_map<std::string, CProperty>;

class CCommonSystemData {
public:
    explicit CCommonSystemData(common::CInterfacePtr<ISaveData> saveData);

    // False, changing nothing, when the name holds a value of another type.
    bool SetInt(const std::string& name, std::int32_t value);
    bool SetFloat(const std::string& name, float value);
    bool SetString(const std::string& name, const std::string& value);
    bool SetBool(const std::string& name, bool value);
    bool GetInt(const std::string& name, std::int32_t& value) const;
    bool GetFloat(const std::string& name, float& value) const;
    bool GetString(const std::string& name, std::string& value) const;
    bool GetBool(const std::string& name, bool& value) const;

    // Replaces every value by the file's; a refused file changes nothing.
    bool Load();
    // A store neither loaded nor changed writes nothing; one changed without a
    // load keeps the file's other values. A file the store refused is kept as
    // a backup before it is replaced.
    bool Save();

    static std::vector<std::uint8_t> MakeBody(const PropertyMap& properties);
    static bool ParseBody(const std::vector<std::uint8_t>& body, PropertyMap& properties);

private:
    enum class ERead { Missing, Taken, Refused, Unreadable };
    ERead ReadFile(PropertyMap& properties);
    template <class T>
    bool Set(const std::string& name, std::int32_t type, T CProperty::*field, const T& value);

    common::CInterfacePtr<ISaveData> saveData_;
    PropertyMap properties_;
    bool loaded_ = false;
    bool changed_ = false;
    bool refused_ = false;
};

bool CreateCommonSystemData();
void DestroyCommonSystemData();
CCommonSystemData* GetCommonSystemData();
bool LoadCommonSystemData();
bool SaveCommonSystemData();

}  // namespace commonsystemdata
