// The loads of one definition reader, and the source they remember for reloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/ex_define_factory.h"

class IDebugFile;

namespace exfile {

class CEXAnalyser {
public:
    enum class ESource { None, BinaryFile, TextFolder, TextFile };

    CEXAnalyser() = default;
    virtual ~CEXAnalyser() = default;

    // A missing binary file is no failure: the set stays as it is and the path is
    // remembered, so a reload reads the file once it exists.
    bool LoadBinaryFile(CDefineDataFactory& set, const std::string& path);
    bool LoadBinaryBytes(CDefineDataFactory& set, const std::uint8_t* data, std::size_t size);
    bool LoadTextFolder(CDefineDataFactory& set, const std::string& folder, IDebugFile* constants);
    // Files whose extension is neither "txtex" nor "txt" are skipped with success.
    bool LoadTextFile(CDefineDataFactory& set, const std::string& path, IDebugFile* constants);
    bool LoadTextBytes(CDefineDataFactory& set, const std::uint8_t* data, std::size_t size,
                       IDebugFile* constants);

    // Reads the remembered source again; with none there is nothing to read.
    // A file or folder is remembered even when its load fails, so a later reload
    // retries it instead of leaving the reader silently empty.
    bool Reload(CDefineDataFactory& set);

    std::string TakeLog();
    const std::string& GetLog() const { return log_; }
    ESource GetSource() const { return source_; }
    const std::string& GetSourcePath() const { return sourcePath_; }

private:
    bool AnalyseTextFile(CDefineDataFactory& set, const std::string& path);
    void Remember(ESource source, const std::string& path);

    std::string log_;
    ESource source_ = ESource::None;
    std::string sourcePath_;
    IDebugFile* constants_ = nullptr;
};

}  // namespace exfile
