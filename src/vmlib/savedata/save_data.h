// Whole files in the save folder, by name relative to it. Nothing here knows a
// file format; every failure is a false result that the caller words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/interface.h"
#include "base/interface_ptr.h"

namespace memory {
class CFastMemory;
}

class ISaveData : public IInterface {
public:
    // Replaces the file with the bytes; an older file stays whole when the write fails.
    virtual bool Write(const std::string& name, const std::vector<std::uint8_t>& data) = 0;
    // The vector is left untouched when the file cannot be opened.
    virtual bool Read(const std::string& name, std::vector<std::uint8_t>& data) = 0;
    // A file, not a folder.
    virtual bool Exists(const std::string& name) = 0;
    // True also when there is no such file.
    virtual bool Delete(const std::string& name) = 0;

protected:
    ~ISaveData() = default;
};

namespace savedata {

// The save folder with its trailing separator; empty until start-up sets it.
extern std::string g_SaveFolderPath;

// Whether a name stays inside the save folder: not empty, not absolute, no drive,
// no "." or ".." component. Every operation below refuses any other name.
bool IsSafeSaveName(const std::string& name);

bool WriteSaveFile(const std::string& name, const void* data, std::int32_t size);
bool WriteSaveFile(const std::string& name, const std::vector<std::uint8_t>& data);
bool ReadSaveFile(const std::string& name, std::vector<std::uint8_t>& data);
bool SaveFileExists(const std::string& name);
bool DeleteSaveFile(const std::string& name);

// The machine's memory stream in and out of a save-folder file. A write takes the
// bytes from the start up to the stream's position; a read replaces the contents
// and leaves the position at 0.
bool WriteSaveFileFromMemory(const std::string& name, const memory::CFastMemory& stream);
bool ReadSaveFileToMemory(const std::string& name, memory::CFastMemory& stream);

class CSaveData : public common::SuicideRefCounter<ISaveData> {
public:
    bool Write(const std::string& name, const std::vector<std::uint8_t>& data) override;
    bool Read(const std::string& name, std::vector<std::uint8_t>& data) override;
    bool Exists(const std::string& name) override;
    bool Delete(const std::string& name) override;
};

common::CInterfacePtr<ISaveData> CreateSaveData();

}  // namespace savedata
