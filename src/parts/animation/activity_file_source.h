// Where activity files are found: in development mode the first loose
// folder, then the activity archive, then the last loose folder and the
// plain path; otherwise the archive alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/interface_ptr.h"

class IQPAFactory;

namespace partsengine {

class CActivityFileSource {
public:
    CActivityFileSource();
    ~CActivityFileSource();
    CActivityFileSource(const CActivityFileSource&) = delete;
    CActivityFileSource& operator=(const CActivityFileSource&) = delete;

    // The archive service, the development mode and the program's name from
    // the main system; false when any of them is missing.
    bool Init();
    // "<program>Pact.qpa" is registered when it exists under the base folder.
    bool Init(IQPAFactory* factory, bool development, const std::string& codeName);

    // The first place that has the file decides: a loose file that is there
    // but cannot be read ends the search.
    bool Load(const std::string& name, std::vector<uint8_t>& bytes) const;
    bool Exists(const std::string& name) const;
    bool IsDevelopmentMode() const { return development_; }

    static std::string GetFirstFolderPath(const std::string& name);
    static std::string GetLastFolderPath(const std::string& name);

private:
    bool ReadFromArchive(const std::string& name, std::vector<uint8_t>& bytes) const;

    std::string archiveName_;
    std::string extension_;
    common::CInterfacePtr<IQPAFactory> archives_;
    bool development_ = false;
};

}  // namespace partsengine
