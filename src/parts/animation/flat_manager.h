// Where flat animations come from: the flat archive and, in development mode,
// loose files; parsed flats are shared through a cache for as long as some
// sprite shows them. Background loads run on the manager's own worker thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/interface_ptr.h"
#include "base/sjis_literal.h"
#include "base/thread.h"
#include "base/worker_thread.h"
#include "parts/animation/flat_data.h"

class IQPAFactory;

namespace partsengine {

// The debug line of a flat that could not be read, with its name.
inline constexpr auto& kFlatNotLoaded = "【%s】フラットファイルが読み込めませんでした"_sj;

class CFlatManager : public thread::CWorkerQueueThread {
public:
    CFlatManager();
    ~CFlatManager();

    // From the main system's services: the development flag, the archive
    // service and the program's name. False without the archive service or the
    // start-up settings; the development flag is read first either way, so
    // loose files still serve.
    bool Init();
    // The same with the services given: the archive named after the program
    // ("code.qcf" gives "codeFlat.qpa") is registered as archive 3 when it exists.
    bool Init(IQPAFactory* factory, bool development, const std::string& codeName);
    // Stops the worker, drops its queue, the archive service and the cache.
    void Term();

    // Empty when no source has a flat of that name that parses. Any thread.
    std::shared_ptr<CFlatData> GetFlatData(const std::string& name);
    // Whether a source has a file of that name; nothing is read.
    bool Exists(const std::string& name);
    // A flat's size as a part; the outputs are untouched when it cannot be loaded.
    void GetFlatPartsSize(const std::string& name, int32_t& width, int32_t& height);

    // Queues routine on the worker, the job holding a reference to the target
    // until it has run; false only when the worker cannot be started.
    template <class T>
    bool AddLoadJob(T* target, bool (T::*routine)())
    {
        if (!EnsureWorker()) {
            return false;
        }
        Push(new thread::CLockedWorkerThread<T>(target, routine));
        return true;
    }

    bool IsDevelopment() const { return m_development; }

private:
    bool EnsureWorker();
    std::shared_ptr<CFlatData> LoadFlatData(const std::string& key);
    std::shared_ptr<CFlatData> LoadFlatFile(const std::string& path);
    std::shared_ptr<CFlatData> LoadFlatFromArchive(const std::string& name);
    bool LoadSoundData(const std::string& key, std::vector<uint8_t>& bytes);
    bool LoadSoundFromArchive(const std::string& key, std::vector<uint8_t>& bytes);
    bool LoadSoundFile(const std::string& path, std::vector<uint8_t>& bytes);
    bool FlatFileExists(const std::string& path);
    std::shared_ptr<CFlatData> FindCached(const std::string& key);
    std::shared_ptr<CFlatData> AddCached(const std::string& key, std::shared_ptr<CFlatData> data);
    void PurgeCache();
    void ResetCache();

    common::CInterfacePtr<IQPAFactory> m_factory;
    bool m_development = false;
    thread::CCriticalSection m_cacheLock;
    std::unordered_map<std::string, std::shared_ptr<CFlatData>> m_cache;
};

}  // namespace partsengine
