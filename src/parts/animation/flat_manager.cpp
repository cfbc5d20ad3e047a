/*
 * Finds a flat by name, parses it and shares the result between its users. GetFlatData asks the
 * cache first, then goes through the sources in a fixed order, attaches a companion sound if one
 * is found and stores the flat. The cache lock covers the map but not the loading, so two threads
 * may load the same flat at once and AddCached decides which copy is kept. Init supplies the
 * archive service, and Term takes everything down again, beginning with the worker.
 */
#include "parts/animation/flat_manager.h"

#include "base/debug_output.h"
#include "base/file.h"
#include "base/main_system_services.h"
#include "base/memory.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "data/qpa_factory.h"

namespace partsengine {

namespace {

constexpr auto& kArchiveSuffix = "Flat.qpa";
constexpr auto& kLooseFolder = "Flat\\";
constexpr auto& kFlatExtension = ".flat";
constexpr auto& kCompanionSuffix = "／効果音"_sj;
constexpr size_t kInitialBuckets = 8;

// Gives the folder searched before the archive when first is true, otherwise the one searched
// after it.
std::string LooseFolder(bool first)
{
    filesystem::CFilePath path;
    first ? path.SetDebugFirstFolder() : path.SetDebugLastFolder();
    path.AddSeparator();
    return path.path + kLooseFolder;
}

std::shared_ptr<CFlatData> ParseFlat(const void* bytes, size_t size)
{
    // Parse takes its length as int32_t, so a larger buffer is refused here instead of wrapping to
    // a wrong length.
    if (size == 0 || size > static_cast<size_t>(INT32_MAX)) {
        return nullptr;
    }
    auto data = std::make_shared<CFlatData>();
    if (!data->Parse(bytes, static_cast<int32_t>(size))) {
        return nullptr;
    }
    return data;
}

}  // namespace

CFlatManager::CFlatManager()
{
    ResetCache();
}

CFlatManager::~CFlatManager()
{
    // The worker has to stop here: the cache and the factory pointer are destroyed before the base
    // class destructor runs.
    Term();
}

bool CFlatManager::Init()
{
    Term();
    auto* debugMode = static_cast<IDebugMode*>(common::QueryProvidedInterface(IID_IDebugMode));
    m_development = debugMode != nullptr && debugMode->IsDebugMode();
    IQPAFactory* factory = qpafactory::GetFactory();
    auto* settings = static_cast<IRyn0Ini2*>(common::QueryProvidedInterface(IID_IRyn0Ini2));
    if (factory == nullptr || settings == nullptr) {
        return false;
    }
    const char* codeName = settings->GetCodeName();
    return Init(factory, m_development, codeName != nullptr ? codeName : "");
}

bool CFlatManager::Init(IQPAFactory* factory, bool development, const std::string& codeName)
{
    Term();
    m_development = development;
    if (factory == nullptr) {
        return false;
    }
    m_factory = common::CInterfacePtr<IQPAFactory>::Share(factory);
    const std::string archive = common::RemoveExtension(codeName) + kArchiveSuffix;
    // A missing archive is no failure: Init still returns true, and in development mode the loose
    // files remain as a source.
    if (filesystem::GameFileExists(archive)) {
        factory->Load(qpafactory::kArchiveFlat, archive.c_str());
    }
    return true;
}

void CFlatManager::Term()
{
    // Queued jobs may use the factory and the cache, so the worker is stopped and its queue
    // emptied before either is dropped.
    Stop();
    ClearQueue();
    m_factory.Reset();
    thread::CCriticalLock lock(m_cacheLock);
    ResetCache();
}

// Takes no lock itself: Term already holds m_cacheLock, and during construction no other thread
// knows the object. At a load factor of 1.0 the 8 buckets take eight flats before the map has to
// grow.
void CFlatManager::ResetCache()
{
    m_cache = {};
    m_cache.max_load_factor(1.0f);
    m_cache.rehash(kInitialBuckets);
}

bool CFlatManager::EnsureWorker()
{
    return IsRunning() || Start();
}

std::shared_ptr<CFlatData> CFlatManager::GetFlatData(const std::string& name)
{
    // The extension is dropped so that a name with it and one without share a single cache entry.
    const std::string key = common::RemoveExtension(name);
    if (auto cached = FindCached(key)) {
        return cached;
    }
    auto data = LoadFlatData(key);
    if (!data) {
        return nullptr;
    }
    std::vector<uint8_t> sound;
    // A flat without a sound is fine, but a sound that is found and then refused fails the whole
    // flat, and nothing is cached. The sound is added before AddCached, so no other thread gets
    // the flat without it.
    if (LoadSoundData(key, sound) && !data->AddSound("", sound)) {
        return nullptr;
    }
    return AddCached(key, std::move(data));
}

std::shared_ptr<CFlatData> CFlatManager::LoadFlatData(const std::string& key)
{
    // In development mode the first folder overrides the archive and the last folder only fills
    // gaps. A file that exists but does not parse is passed over like a missing one, and the
    // search goes on.
    if (m_development) {
        if (auto data = LoadFlatFile(LooseFolder(true) + key)) {
            return data;
        }
    }
    if (auto data = LoadFlatFromArchive(key)) {
        return data;
    }
    if (m_development) {
        return LoadFlatFile(LooseFolder(false) + key);
    }
    return nullptr;
}

bool CFlatManager::FlatFileExists(const std::string& path)
{
    return filesystem::FileExists(path + kFlatExtension);
}

std::shared_ptr<CFlatData> CFlatManager::LoadFlatFile(const std::string& path)
{
    if (!FlatFileExists(path)) {
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    if (!filesystem::ReadFileToVector(path + kFlatExtension, bytes)) {
        return nullptr;
    }
    return ParseFlat(bytes.data(), bytes.size());
}

std::shared_ptr<CFlatData> CFlatManager::LoadFlatFromArchive(const std::string& name)
{
    common::CInterfacePtr<IQPAFactory> factory = m_factory;
    if (!factory) {
        return nullptr;
    }
    IQPAFile* archive = factory->Get(qpafactory::kArchiveFlat);
    if (archive == nullptr || !archive->Exists(name.c_str())) {
        return nullptr;
    }
    common::CInterfacePtr<IMemory> bytes = archive->Read(name.c_str());
    if (!bytes || bytes->GetSize() <= 0) {
        return nullptr;
    }
    return ParseFlat(bytes->GetData(), static_cast<size_t>(bytes->GetSize()));
}

bool CFlatManager::LoadSoundData(const std::string& key, std::vector<uint8_t>& bytes)
{
    // Cleared first because an empty archive entry leaves bytes untouched. The order is that of
    // LoadFlatData, but the search is separate, so a flat and its sound may come from different
    // sources.
    bytes.clear();
    return (m_development && LoadSoundFile(LooseFolder(true) + key, bytes)) ||
           LoadSoundFromArchive(key, bytes) ||
           (m_development && LoadSoundFile(LooseFolder(false) + key, bytes));
}

bool CFlatManager::LoadSoundFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    for (const char* extension : {".wav", ".ogg"}) {
        // The first file that exists decides: if the .wav cannot be read, the .ogg is not tried.
        if (filesystem::FileExists(path + extension)) {
            return filesystem::ReadFileToVector(path + extension, bytes);
        }
    }
    return false;
}

bool CFlatManager::LoadSoundFromArchive(const std::string& key, std::vector<uint8_t>& bytes)
{
    common::CInterfacePtr<IQPAFactory> factory = m_factory;
    if (!factory) {
        return false;
    }
    IQPAFile* archive = factory->Get(qpafactory::kArchiveFlat);
    const std::string entry = key + kCompanionSuffix;
    if (archive == nullptr || !archive->Exists(entry.c_str())) {
        return false;
    }
    common::CInterfacePtr<IMemory> memory = archive->Read(entry.c_str());
    if (!memory) {
        return false;
    }
    // An empty entry still counts as found, unlike an empty flat: bytes stays empty and the result
    // is true.
    if (memory->GetSize() > 0) {
        bytes.assign(memory->GetData(), memory->GetData() + memory->GetSize());
    }
    return true;
}

bool CFlatManager::Exists(const std::string& name)
{
    if (m_development) {
        const std::string key = common::RemoveExtension(name);
        // Only presence matters here, so both loose folders are checked ahead of the archive,
        // unlike the order used for loading.
        if (FlatFileExists(LooseFolder(true) + key) || FlatFileExists(LooseFolder(false) + key)) {
            return true;
        }
    }
    common::CInterfacePtr<IQPAFactory> factory = m_factory;
    if (!factory) {
        return false;
    }
    IQPAFile* archive = factory->Get(qpafactory::kArchiveFlat);
    return archive != nullptr && archive->Exists(name.c_str());
}

void CFlatManager::GetFlatPartsSize(const std::string& name, int32_t& width, int32_t& height)
{
    // Loads and caches the whole flat to learn its size. If nobody else holds it afterwards, the
    // purge at the next lookup drops it again.
    if (auto data = GetFlatData(name)) {
        width = data->partsWidth;
        height = data->partsHeight;
    }
}

std::shared_ptr<CFlatData> CFlatManager::FindCached(const std::string& key)
{
    // Purging comes first, so a flat that only the cache still holds is dropped even when it is
    // the one asked for, and is then loaded anew.
    PurgeCache();
    thread::CCriticalLock lock(m_cacheLock);
    auto it = m_cache.find(key);
    return it != m_cache.end() ? it->second : nullptr;
}

std::shared_ptr<CFlatData> CFlatManager::AddCached(const std::string& key, std::shared_ptr<CFlatData> data)
{
    thread::CCriticalLock lock(m_cacheLock);
    // Another thread may have loaded the same flat meanwhile: the first stored
    // copy is the one everybody shares.
    auto [it, inserted] = m_cache.emplace(key, std::move(data));
    return it->second;
}

void CFlatManager::PurgeCache()
{
    thread::CCriticalLock lock(m_cacheLock);
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        // A count of 1 means the map is the sole owner. Holding the lock keeps FindCached from
        // handing out another reference between this test and the erase.
        if (it->second.use_count() == 1) {
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace partsengine
