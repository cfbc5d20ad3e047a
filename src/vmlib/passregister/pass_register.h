// Persistent sets of ints and strings under ids the program chooses, each bound
// to a file of the save folder, loaded on first use and written back at most
// once every ten seconds and when the table goes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "vmlib/savedata/save_data.h"

class IMainSystem;
class ITimer;

namespace passregister {

inline constexpr char kSignature[] = "PSR";
inline constexpr std::uint32_t kWriteSpacing = 10000;

class CPassRegister {
public:
    explicit CPassRegister(IMainSystem* mainSystem);
    CPassRegister(const CPassRegister&) = delete;
    CPassRegister& operator=(const CPassRegister&) = delete;
    // A loaded entry writes its file, changed or not.
    virtual ~CPassRegister();

    const std::string& GetFileName() const { return fileName_; }
    // A loaded entry first writes what it holds to its old file and forgets
    // it, so the new file is read before anything is written over it; false,
    // bound as before, when that write fails.
    bool Bind(const std::string& fileName);

    bool AddInt(std::int32_t value);
    bool AddString(const std::string& value);
    bool RemoveInt(std::int32_t value);
    bool RemoveString(const std::string& value);
    bool Clear();
    bool HasInt(std::int32_t value);
    bool HasString(const std::string& value);

    bool IsLoaded() const { return loaded_; }

    // The payload of a file: the ints, then the strings, both ascending.
    static std::vector<std::uint8_t> MakePayload(const std::set<std::int32_t>& ints,
                                                 const std::set<std::string>& strings);
    static bool ParsePayload(const std::vector<std::uint8_t>& payload, std::set<std::int32_t>& ints,
                             std::set<std::string>& strings);

private:
    bool EnsureLoaded();
    bool Load();
    bool AfterChange(bool changed);
    bool Write();
    std::uint32_t Now() const;

    common::CInterfacePtr<ISaveData> saveData_;
    IMainSystem* mainSystem_;
    std::string fileName_;
    bool loaded_ = false;
    ITimer* clock_ = nullptr;
    std::uint32_t lastWrite_ = 0;
    bool dirty_ = true;
    std::set<std::int32_t> ints_;
    std::set<std::string> strings_;
};

class CPassRegisterTable {
public:
    explicit CPassRegisterTable(IMainSystem* mainSystem) : mainSystem_(mainSystem) {}

    // The entry of an id, made empty when new.
    CPassRegister& Get(std::int32_t id);
    // False, with a notice naming the file, when another id holds that file.
    bool Bind(std::int32_t id, const std::string& fileName);

private:
    IMainSystem* mainSystem_;
    std::map<std::int32_t, std::unique_ptr<CPassRegister>> entries_;
};

bool CreatePassRegister(IMainSystem* mainSystem);
void DestroyPassRegister();
CPassRegisterTable* GetPassRegisterTable();

}  // namespace passregister
