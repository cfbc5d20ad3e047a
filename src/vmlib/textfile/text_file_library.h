// The "TextFile" script library: whole text files in one call, or files kept
// open under a handle and read line by line or written piece by piece. Paths
// must stay inside the base folder or the save folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/file.h"
#include "base/id_manager.h"

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace textfile {

class CTextFileReader {
public:
    virtual ~CTextFileReader() = default;
    filesystem::CFile file;
};

// A writer's file is made beside its target and takes its place when closed,
// so a crash while it is open leaves the older file whole.
class CTextFileWriter {
public:
    virtual ~CTextFileWriter() = default;
    // Line feeds become CR LF unless a CR came just before, even in the
    // previous write.
    bool Write(const std::string& text);
    filesystem::CFile file;
    bool lastWasCarriageReturn = false;
};

class CTextFileManager {
public:
    // Handles 0 to handleCount - 1.
    explicit CTextFileManager(int32_t handleCount = 999999);

    bool Close(int32_t handle);
    bool WriteWhole(const std::string& path, const std::string& text);
    int32_t OpenWrite(const std::string& path);
    bool Write(int32_t handle, const std::string& text);
    bool ReadWhole(const std::string& path, std::string& text);
    int32_t OpenRead(const std::string& path);
    bool ReadAll(int32_t handle, std::string& text);
    bool ReadLine(int32_t handle, std::string& line);
    bool IsEnd(int32_t handle);

private:
    common::CIDManager ids_;
    std::unordered_map<int32_t, std::unique_ptr<CTextFileWriter>> writers_;
    std::unordered_map<int32_t, std::unique_ptr<CTextFileReader>> readers_;
};

// The path a program names, resolved; false when it leads outside the base
// and save folders.
bool ResolveProgramPath(const std::string& path, std::string& resolved);

bool CreateTextFileManager();
void DestroyTextFileManager();
CTextFileManager* GetTextFileManager();

const ryn3vm::CLibraryTable& TextFileLibrary();
ryn3vm::ScriptValue* TextFileDispatch(ryn3vm::ScriptValue* result, int function,
                                      std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace textfile
