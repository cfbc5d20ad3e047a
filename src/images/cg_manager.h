// The CG manager: pictures by name from the development folders, the picture archive and the save
// folder, composed from containers where needed, cached within a byte bound and loaded on its worker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/interface_ptr.h"
#include "base/memory.h"
#include "base/worker_thread.h"
#include "data/qpa_file.h"
#include "graphics/surface.h"
#include "images/cg_info.h"
#include "images/decode_cg.h"
#include "images/surface_cache.h"

namespace cgmanager {

// Names of this prefix are files under the save folder.
inline constexpr char kSavePrefix[] = "<save>";
// A container whose base names another container and so on: deeper than this is taken for a cycle.
inline constexpr int kMaxContainerNesting = 16;
// Size queries need no more of a CG than this; info records need the larger head.
inline constexpr int kSizeHeadBytes = 200;
inline constexpr int kInfoHeadBytes = 1024;

// A loose folder of CGs searched before or after the archive in development mode.
struct SDebugFolder {
    bool enabled = false;
    // Name key (file name without folder and extension) to the file's full path.
    std::unordered_map<std::string, std::string> files;
};

class CCGManager {
public:
    // The cache's byte bound; the engine's manager keeps the default.
    explicit CCGManager(int64_t cacheLimit = kCacheByteLimit) : m_cacheLimit(cacheLimit) {}
    ~CCGManager();
    CCGManager(const CCGManager&) = delete;
    CCGManager& operator=(const CCGManager&) = delete;

    // False without a decoder service; a missing archive is told to the player and tolerated.
    bool Init(const common::CInterfacePtr<IQPAFile>& archive, bool development);

    // Empty when no source has the CG or it does not decode.
    common::CInterfacePtr<ISurface> LoadSurface(const std::string& name);
    // A surface that answers 0 until the worker has loaded the CG into it.
    common::CInterfacePtr<ISurface> LoadSurfaceAsync(const std::string& name);
    common::CInterfacePtr<ICGInfo> LoadInfo(const std::string& name);
    bool ExistCG(const std::string& name);
    bool GetCGSize(const std::string& name, int& width, int& height);
    // The first count bytes of the CG (fewer when it is shorter); empty when no source has any.
    common::CInterfacePtr<IMemory> ReadHead(const std::string& name, int count);

    // Stops the worker, drops its queued jobs (their proxies stay empty), the cache and the services.
    void Clear();
    // An asynchronous load is queued or running.
    bool IsBusy();

    // The file a "<save>" name stands for; false when the rest leaves the save folder.
    bool GetSavePath(const std::string& name, std::string& path) const;

private:
    common::CInterfacePtr<ISurface> LoadUncached(const std::string& name);
    common::CInterfacePtr<ISurface> DecodeFile(const std::string& path);
    common::CInterfacePtr<ISurface> Decode(const uint8_t* data, int32_t size);
    const std::string* FindFolderFile(const SDebugFolder& folder, const std::string& name) const;
    bool ReadFileHead(const std::string& path, int count, common::CInterfacePtr<IMemory>& head) const;
    bool GetHeadSize(const std::string& name, const uint8_t* head, int size, int& width, int& height);
    bool GetJPEGSize(const std::string& name, int& width, int& height) const;
    void ScanFolder(SDebugFolder& folder, const std::string& path);
    void InitSavePrefix();

    int64_t m_cacheLimit;
    std::string m_savePrefix;
    bool m_development = false;
    thread::CWorkerQueueThread m_worker;
    common::CInterfacePtr<IQPAFile> m_archive;
    common::CInterfacePtr<IDecodeCG2> m_decoder;
    std::unique_ptr<CSurfaceCache> m_cache;
    SDebugFolder m_firstFolder;
    SDebugFolder m_lastFolder;
};

// The process-wide manager: made empty by CreateCGManager, initialised by InitCGManager.
CCGManager* GetCGManager();

common::CInterfacePtr<ISurface> LoadCGSurface(const std::string& name);
common::CInterfacePtr<ISurface> LoadCGSurfaceAsync(const std::string& name);
common::CInterfacePtr<ICGInfo> LoadCGInfo(const std::string& name);
// 0 when the size cannot be had.
int GetCGWidth(const std::string& name);
int GetCGHeight(const std::string& name);

// The JPEG's height and width from its first start-of-frame segment; false at the end of the file or
// on any short read.
bool ReadJPEGSizeFromFile(const std::string& path, int& width, int& height);

}  // namespace cgmanager
