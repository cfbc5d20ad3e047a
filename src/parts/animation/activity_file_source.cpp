/*
 * Turns an activity's name into the bytes of its file, taken from loose files or from the archive
 * registered with the archive service. Init must come first, because it stores the mode and the
 * service that Load and Exists rely on; before it both find nothing. Load tries the places in a
 * fixed order and the first that has the file wins, while Exists only asks whether one of them has
 * it.
 */
#include "parts/animation/activity_file_source.h"

#include "base/debug_output.h"
#include "base/file.h"
#include "base/main_system_services.h"
#include "base/memory.h"
#include "base/path_text.h"
#include "base/program_folders.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/qpa_factory.h"
#include "data/qpa_file.h"
#include "vmlib/savedata/save_data.h"

namespace partsengine {

namespace {

constexpr auto& kActivityFolder = "Activity\\";
constexpr auto& kNotFound = "アクティビティファイルが存在しません【%s】"_sj;

// The name's own extension is dropped first, so "menu.txt" and "menu" both lead to
// "Activity\menu.pact" under the chosen folder.
std::string LoosePath(bool first, const std::string& name, const std::string& extension)
{
    filesystem::CFilePath path;
    first ? path.SetDebugFirstFolder() : path.SetDebugLastFolder();
    path.AddSeparator();
    return path.path + kActivityFolder + common::RemoveExtension(name) + extension;
}

// The plain path stays inside the folders the program may reach.
bool PlainPath(const std::string& name, std::string& path)
{
    return !name.empty() && filesystem::IsProgramPathSafe(name, savedata::g_SaveFolderPath, path);
}

}  // namespace

CActivityFileSource::CActivityFileSource() : archiveName_("Pact.qpa"), extension_(".pact") {}

CActivityFileSource::~CActivityFileSource()
{
    archives_.Reset();
}

bool CActivityFileSource::Init()
{
    // Reset first, so that a failure below doesn't leave the service of an earlier call in use.
    archives_.Reset();
    IQPAFactory* factory = qpafactory::GetFactory();
    if (factory == nullptr) {
        return false;
    }
    auto* debugMode = static_cast<IDebugMode*>(common::QueryProvidedInterface(IID_IDebugMode));
    auto* settings = static_cast<IRyn0Ini2*>(common::QueryProvidedInterface(IID_IRyn0Ini2));
    if (settings == nullptr) {
        return false;
    }
    const char* codeName = settings->GetCodeName();
    // Only the factory and the settings are required: a missing debug mode service counts as the
    // mode being off, and a null code name as an empty one.
    return Init(factory, debugMode != nullptr && debugMode->IsDebugMode(),
                codeName != nullptr ? codeName : "");
}

bool CActivityFileSource::Init(IQPAFactory* factory, bool development, const std::string& codeName)
{
    archives_.Reset();
    development_ = development;
    if (factory == nullptr) {
        return false;
    }
    archives_ = common::CInterfacePtr<IQPAFactory>::Share(factory);
    const std::string archive = common::RemoveExtension(codeName) + archiveName_;
    // A code name of "Game.exe" looks for "GamePact.qpa". A missing archive doesn't fail the
    // initialisation, since in development the loose files may be all there is.
    if (filesystem::GameFileExists(archive)) {
        factory->Load(qpafactory::kArchivePact, archive.c_str());
    }
    return true;
}

std::string CActivityFileSource::GetFirstFolderPath(const std::string& name)
{
    return LoosePath(true, name, ".pact");
}

std::string CActivityFileSource::GetLastFolderPath(const std::string& name)
{
    return LoosePath(false, name, ".pact");
}

bool CActivityFileSource::ReadFromArchive(const std::string& name, std::vector<uint8_t>& bytes) const
{
    common::CInterfacePtr<IQPAFactory> factory = archives_;
    if (!factory) {
        return false;
    }
    IQPAFile* archive = factory->Get(qpafactory::kArchivePact);
    if (archive == nullptr || !archive->Exists(name.c_str())) {
        return false;
    }
    common::CInterfacePtr<IMemory> memory = archive->Read(name.c_str());
    if (!memory) {
        return false;
    }
    const uint8_t* data = memory->GetData();
    // An empty file still counts as found: the result is true and the bytes stay as the caller
    // passed them, which is why Load clears them beforehand.
    if (data != nullptr && memory->GetSize() > 0) {
        bytes.assign(data, data + memory->GetSize());
    }
    return true;
}

bool CActivityFileSource::Load(const std::string& name, std::vector<uint8_t>& bytes) const
{
    bytes.clear();
    // The first folder is asked before the archive, so a loose file there replaces the archived
    // one.
    if (development_) {
        const std::string first = GetFirstFolderPath(name);
        if (filesystem::FileExists(first)) {
            return filesystem::ReadFileToVector(first, bytes);
        }
    }
    if (ReadFromArchive(name, bytes)) {
        return true;
    }
    // These places only fill gaps: a file here is used when neither the first folder nor the
    // archive has it. The plain path keeps the name's own extension, unlike the two folders.
    if (development_) {
        const std::string last = GetLastFolderPath(name);
        if (filesystem::FileExists(last)) {
            return filesystem::ReadFileToVector(last, bytes);
        }
        std::string plain;
        if (PlainPath(name, plain) && filesystem::FileExists(plain)) {
            return filesystem::ReadFileToVector(plain, bytes);
        }
    }
    common::DebugOutputLine(common::Format(kNotFound, name));
    return false;
}

bool CActivityFileSource::Exists(const std::string& name) const
{
    if (development_) {
        std::string plain;
        if (filesystem::FileExists(GetFirstFolderPath(name)) ||
            filesystem::FileExists(GetLastFolderPath(name)) ||
            (PlainPath(name, plain) && filesystem::FileExists(plain))) {
            return true;
        }
    }
    common::CInterfacePtr<IQPAFactory> factory = archives_;
    if (!factory) {
        return false;
    }
    IQPAFile* archive = factory->Get(qpafactory::kArchivePact);
    return archive != nullptr && archive->Exists(name.c_str());
}

}  // namespace partsengine
