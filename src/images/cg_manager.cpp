/*
 * Turns a picture name into a surface, an info record or a size by trying the first debug folder,
 * the archive and the last debug folder in that order, while names with the save prefix are
 * resolved against the save folder. Surface loads share a cache; the size and info queries work
 * from the head of the data and leave the cache alone. Some container loaders are handed the
 * manager, so loads can nest, and a per-thread list of names bounds that nesting. Init must
 * succeed before a load returns anything, as it makes the cache and the decoder. The free
 * functions at the end forward to one global manager.
 */
#include "images/cg_manager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/main_system_services.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "data/qpa_file.h"
#include "images/cg_components.h"
#include "images/cg_container.h"
#include "images/surface_recycler.h"
#include "images/thread_surface.h"

namespace cgmanager {

namespace {

constexpr auto& kArchiveMissing = "CGQPAファイルの読み込みに失敗しました"_sj;
constexpr auto& kDuplicateKey = "デバッグＣＧフォルダ内で重複が発生しています【%s】\n"_sj;
// The array's size counts its terminating zero, so "<save>" occupies 7 bytes and the prefix length
// is 6.
constexpr size_t kSavePrefixLength = sizeof(kSavePrefix) - 1;

std::unique_ptr<CCGManager> g_manager;

// The container loads running on this thread, innermost last. A container that names itself, or a
// cycle through others, would otherwise recurse for ever; the other thread may load the same name at
// the same time, so the guard is per thread.
thread_local std::vector<std::pair<const CCGManager*, std::string>> t_loading;

// Holds a name in the thread's list for the length of one load. Entered stays false when the list
// is full or the same manager is already loading that name, and LoadSurface then gives up with an
// empty result.
class CLoadingGuard {
public:
    CLoadingGuard(const CCGManager* manager, const std::string& name)
    {
        // The limit counts the loads of this thread whichever manager runs them: with 16 entries
        // present, the 17th nested load is refused.
        if (static_cast<int>(t_loading.size()) >= kMaxContainerNesting) {
            return;
        }
        for (const auto& entry : t_loading) {
            // Names are compared exactly, so a cycle that spells one picture in two ways passes
            // this test and is stopped by the nesting limit instead.
            if (entry.first == manager && entry.second == name) {
                return;
            }
        }
        t_loading.emplace_back(manager, name);
        m_entered = true;
    }
    ~CLoadingGuard()
    {
        // A refused guard added nothing; popping here regardless would remove the entry of an
        // outer load that is still running.
        if (m_entered) {
            t_loading.pop_back();
        }
    }
    CLoadingGuard(const CLoadingGuard&) = delete;
    CLoadingGuard& operator=(const CLoadingGuard&) = delete;

    bool Entered() const { return m_entered; }

private:
    bool m_entered = false;
};

bool HasSavePrefix(const std::string& name)
{
    // A name shorter than the prefix, even an empty one, compares unequal, so no length check is
    // needed first.
    return name.compare(0, kSavePrefixLength, kSavePrefix) == 0;
}

// A relative path that stays below its folder: no root, no drive, no ".." component.
bool IsContainedPath(const std::string& rest)
{
    // A plain search for the colon is enough, because its code never occurs as the second byte of
    // a Shift-JIS character.
    if (rest.empty() || rest[0] == '\\' || rest[0] == '/' || rest.find(':') != std::string::npos) {
        return false;
    }
    size_t start = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
        // The second byte of a double-byte character can equal the backslash, so both bytes are
        // stepped over; otherwise such a character would split a component in two.
        if (i < rest.size() && common::IsSJISLeadByte(rest[i])) {
            ++i;
            continue;
        }
        // The end of the string closes the last component like a separator does. In "a\..\b" the
        // component from 2 to 4 is ".." and the path is refused, while "a..b" is one component and
        // passes.
        if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
            if (rest.compare(start, i - start, "..") == 0 && i - start == 2) {
                return false;
            }
            start = i + 1;
        }
    }
    return true;
}

// The folder key of a requested name: its extension cut, any folder part kept.
std::string LookupKey(const std::string& name)
{
    return common::RemoveExtension(name);
}

common::CInterfacePtr<ISurface> AsSurface(ICGSurface* surface)
{
    return common::CInterfacePtr<ISurface>(surface);
}

}  // namespace

// Members are destroyed in reverse order of declaration, which would take the cache, decoder and
// archive away before the worker. Clear stops the worker first.
CCGManager::~CCGManager()
{
    Clear();
}

void CCGManager::Clear()
{
    // Queued loads refer back to this manager, so the worker has to stop before the decoder, cache
    // and archive are dropped.
    m_worker.Stop();
    m_worker.ClearQueue();
    // The decoder's factory takes storage from the cache.
    m_decoder.Reset();
    m_cache.reset();
    m_archive.Reset();
}

bool CCGManager::IsBusy()
{
    return m_worker.IsWorkPending();
}

bool CCGManager::Init(const common::CInterfacePtr<IQPAFile>& archive, bool development)
{
    // Makes a repeated Init start from nothing. If the decoder service is absent, the manager is
    // left cleared and its loads return empty.
    Clear();
    if (!decodecg::GetDecodeCG()) {
        return false;
    }
    m_development = development;
    m_archive = archive;
    if (!m_archive) {
        usernotice::Error(kArchiveMissing);
    }
    // The cache must exist before the decoder, whose recycler is built on a reference to it.
    m_cache = std::make_unique<CSurfaceCache>(m_cacheLimit);
    // The service's decoders, over a factory that gives them the storage of pictures about to be evicted.
    m_decoder.Reset(new decodecg::CDecodeCG(common::CInterfacePtr<ISurfaceFactory>(
        new CSurfaceRecycler(*m_cache, surfacefactory::GetSurfaceFactory()))));

    // Fresh records drop the index of an earlier Init. Outside development mode both stay disabled
    // and FindFolderFile answers null for them.
    m_firstFolder = SDebugFolder();
    m_lastFolder = SDebugFolder();
    filesystem::CFilePath first;
    first.SetDebugFirstFolder();
    first.AddSeparator();
    first.path += "CG";
    m_firstFolder.enabled = development;
    if (development) {
        ScanFolder(m_firstFolder, first.path);
    }
    filesystem::CFilePath last;
    last.SetDebugLastFolder();
    last.AddSeparator();
    last.path += "CG";
    m_lastFolder.enabled = development;
    if (development) {
        ScanFolder(m_lastFolder, last.path);
    }
    InitSavePrefix();
    return true;
}

// Joins the save root and the save folder into a prefix ending in a separator. A null or empty
// folder name becomes "SaveData", so the root "D:\Game" gives "D:\Game\SaveData\". If either
// service is absent the prefix stays empty, which makes GetSavePath refuse its names.
void CCGManager::InitSavePrefix()
{
    m_savePrefix.clear();
    auto* paths = static_cast<IRynxPath*>(common::QueryProvidedInterface(IID_IRynxPath));
    auto* settings = static_cast<IRyn0Ini2*>(common::QueryProvidedInterface(IID_IRyn0Ini2));
    if (paths == nullptr || settings == nullptr) {
        return;
    }
    const char* root = paths->GetSaveRoot();
    const char* folder = settings->GetSaveFolder();
    std::string prefix = common::AddSeparator(root != nullptr ? root : "");
    prefix += folder != nullptr && *folder != '\0' ? folder : "SaveData";
    m_savePrefix = common::AddSeparator(prefix);
}

// Files of the folder first, then of every sub-folder in listing order, each before its own
// descendants; linked folders are not entered, so a link cannot make the walk endless.
void CCGManager::ScanFolder(SDebugFolder& folder, const std::string& path)
{
    std::vector<std::string> folders{path};
    for (std::string& sub : filesystem::FindFoldersRecursive(path)) {
        folders.push_back(std::move(sub));
    }
    for (const std::string& current : folders) {
        for (const std::string& file : filesystem::FindFiles(current)) {
            std::string key = common::RemoveExtension(common::GetFileName(file));
            // The first file found keeps the key. Folder and extension are not part of it, so
            // "a.bmp" in the top folder hides "a.jpg" in a sub-folder, and the later file is
            // merely reported.
            if (folder.files.count(key) != 0) {
                common::DebugOutput(common::Format(kDuplicateKey, key.c_str()));
                continue;
            }
            folder.files.emplace(std::move(key), common::AddSeparator(current) + file);
        }
    }
}

// Writes path only on success. With the prefix "D:\Game\SaveData\", the name "<save>a.bmp" gives
// "D:\Game\SaveData\a.bmp", extension kept, while "<save>..\a.bmp" is refused.
bool CCGManager::GetSavePath(const std::string& name, std::string& path) const
{
    if (!HasSavePrefix(name) || m_savePrefix.empty()) {
        return false;
    }
    const std::string rest = name.substr(kSavePrefixLength);
    if (!IsContainedPath(rest)) {
        return false;
    }
    path = m_savePrefix + rest;
    return true;
}

// The result points into the folder's map and is valid until the next Init replaces it. Keys there
// are bare file names, so a requested name with a folder part matches none.
const std::string* CCGManager::FindFolderFile(const SDebugFolder& folder, const std::string& name) const
{
    if (!folder.enabled) {
        return nullptr;
    }
    const auto found = folder.files.find(LookupKey(name));
    return found != folder.files.end() ? &found->second : nullptr;
}

common::CInterfacePtr<ISurface> CCGManager::Decode(const uint8_t* data, int32_t size)
{
    common::CInterfacePtr<IDecodeCG2> decoder = m_decoder;
    if (!decoder || data == nullptr || size < 1) {
        return {};
    }
    return AsSurface(decoder->Decode(data, size));
}

// Hands the whole file to the decoder without looking for a container, so loose and save files are
// treated as plain pictures.
common::CInterfacePtr<ISurface> CCGManager::DecodeFile(const std::string& path)
{
    common::CInterfacePtr<IMemory> bytes = filesystem::ReadFileToMemory(path);
    if (!bytes) {
        return {};
    }
    return Decode(bytes->GetData(), bytes->GetSize());
}

common::CInterfacePtr<ISurface> CCGManager::LoadSurface(const std::string& name)
{
    if (!m_cache || !m_decoder) {
        return {};
    }
    // Save files bypass the cache and are read again on each request, so a file rewritten during
    // play shows its new content.
    if (HasSavePrefix(name)) {
        std::string path;
        return GetSavePath(name, path) ? DecodeFile(path) : common::CInterfacePtr<ISurface>();
    }
    // The cache is asked before the guard, so a picture already loaded is available to a container
    // even at the nesting limit.
    if (common::CInterfacePtr<ISurface> cached = m_cache->Get(name)) {
        return cached;
    }
    // The guard must live until LoadUncached returns, since container loaders can come back into
    // this method from there.
    CLoadingGuard guard(this, name);
    if (!guard.Entered()) {
        return {};
    }
    common::CInterfacePtr<ISurface> surface = LoadUncached(name);
    // A failure is not remembered: the next request for the name searches all the sources again.
    if (!surface) {
        return {};
    }
    // The result of Add is returned, not the surface just loaded, so the cache decides what the
    // caller receives.
    return m_cache->Add(name, surface);
}

// A source that has the name but yields no surface does not end the search; the next one is tried.
// Only data from the archive is examined for containers.
common::CInterfacePtr<ISurface> CCGManager::LoadUncached(const std::string& name)
{
    if (const std::string* path = FindFolderFile(m_firstFolder, name)) {
        if (common::CInterfacePtr<ISurface> surface = DecodeFile(*path)) {
            return surface;
        }
    }
    common::CInterfacePtr<IQPAFile> archive = m_archive;
    if (archive && archive->Exists(name.c_str())) {
        common::CInterfacePtr<IMemory> bytes = archive->Read(name.c_str());
        if (bytes && bytes->GetSize() > 0) {
            const uint8_t* data = bytes->GetData();
            const auto size = static_cast<size_t>(bytes->GetSize());
            common::CInterfacePtr<ISurface> surface;
            // LoadSurface has checked the decoder before calling here, and the dereferences below
            // rely on that.
            common::CInterfacePtr<IDecodeCG2> decoder = m_decoder;
            switch (GetContainerKind(data, size)) {
                case EContainerKind::DCF:
                    // The DCF and CCR loaders receive the manager so that they can request other
                    // pictures by name; the PCF loader gets the decoder alone.
                    surface = CDCFLoader().Load(data, size, *this, *decoder.Get());
                    break;
                case EContainerKind::PCF:
                    surface = LoadPCFSurface(data, size, *decoder.Get());
                    break;
                case EContainerKind::CCR:
                    surface = CCCRLoader().Load(data, size, *this);
                    break;
                case EContainerKind::None:
                    surface = Decode(data, bytes->GetSize());
                    break;
            }
            if (surface) {
                return surface;
            }
        }
    }
    if (const std::string* path = FindFolderFile(m_lastFolder, name)) {
        return DecodeFile(*path);
    }
    return {};
}

// Starts the worker on first use and returns at once. An unknown or undecodable name still yields
// a surface here, because the search happens later in the job.
common::CInterfacePtr<ISurface> CCGManager::LoadSurfaceAsync(const std::string& name)
{
    if (!m_cache || !m_decoder) {
        return {};
    }
    if (!m_worker.IsRunning() && !m_worker.Start()) {
        return {};
    }
    auto* proxy = new CThreadSurface(this, name);
    // The job and the caller share one proxy, and the worker may begin loading into it before this
    // method returns.
    m_worker.Push(new thread::CLockedWorkerThread<CThreadSurface, bool>(proxy, &CThreadSurface::Load));
    return common::CInterfacePtr<ISurface>(proxy);
}

// Replaces head only after a complete read, so a failure leaves the caller's pointer as it was for
// the next source. The count must be positive, because it is converted to unsigned.
bool CCGManager::ReadFileHead(const std::string& path, int count, common::CInterfacePtr<IMemory>& head) const
{
    filesystem::CFile file;
    if (!file.Open(path) || file.GetSize() == 0) {
        return false;
    }
    // A 120-byte file asked for 200 bytes gives a head of 120.
    const uint32_t length = std::min<uint32_t>(file.GetSize(), static_cast<uint32_t>(count));
    common::CInterfacePtr<IMemory> bytes(new common::CIMemory);
    if (!bytes->ClearAndResize(static_cast<int32_t>(length)) || !file.Read(bytes->GetData(), length)) {
        return false;
    }
    head = std::move(bytes);
    return true;
}

// Follows the search order of a load but reads only the beginning of the data. Unlike LoadSurface,
// it goes on to the other sources when a save name cannot be read.
common::CInterfacePtr<IMemory> CCGManager::ReadHead(const std::string& name, int count)
{
    common::CInterfacePtr<IMemory> head;
    if (count < 1) {
        return head;
    }
    std::string path;
    if (GetSavePath(name, path) && ReadFileHead(path, count, head)) {
        return head;
    }
    if (const std::string* file = FindFolderFile(m_firstFolder, name)) {
        if (ReadFileHead(*file, count, head)) {
            return head;
        }
    }
    if (common::CInterfacePtr<IQPAFile> archive = m_archive) {
        head = archive->Read(name.c_str(), static_cast<uint32_t>(count));
        if (head && head->GetSize() > 0) {
            return head;
        }
        // Callers test only the pointer, so an archive result of zero length must not survive when
        // the last folder has nothing either.
        head.Reset();
    }
    if (const std::string* file = FindFolderFile(m_lastFolder, name)) {
        ReadFileHead(*file, count, head);
    }
    return head;
}

// Tells whether a source has the name, not whether it decodes. Save files are looked up on disk at
// each call; debug folders answer from the index made by Init.
bool CCGManager::ExistCG(const std::string& name)
{
    if (HasSavePrefix(name)) {
        std::string path;
        return GetSavePath(name, path) && filesystem::FileExists(path);
    }
    if (FindFolderFile(m_firstFolder, name) != nullptr) {
        return true;
    }
    if (common::CInterfacePtr<IQPAFile> archive = m_archive) {
        if (archive->Exists(name.c_str())) {
            return true;
        }
    }
    return FindFolderFile(m_lastFolder, name) != nullptr;
}

// Finds the file on disk whose segments can be walked. The archive is not consulted, so a JPEG
// present only there gives false.
bool CCGManager::GetJPEGSize(const std::string& name, int& width, int& height) const
{
    std::string path;
    if (HasSavePrefix(name)) {
        if (!GetSavePath(name, path)) {
            return false;
        }
    } else if (const std::string* first = FindFolderFile(m_firstFolder, name)) {
        path = *first;
    } else if (const std::string* last = FindFolderFile(m_lastFolder, name)) {
        path = *last;
    } else {
        return false;
    }
    return ReadJPEGSizeFromFile(path, width, height);
}

// Steps shared by the size query and the info record of a plain picture.
bool CCGManager::GetHeadSize(const std::string& name, const uint8_t* head, int size, int& width, int& height)
{
    common::CInterfacePtr<IDecodeCG2> decoder = m_decoder;
    if (!decoder) {
        return false;
    }
    // A JPEG's frame size may lie beyond the head, behind segments of varying length, so it is
    // read from the file by name.
    if (decoder->GetKind(head, size) == decodecg::kKindJPEG) {
        return GetJPEGSize(name, width, height);
    }
    return decoder->GetInfo(head, size, width, height);
}

bool CCGManager::GetCGSize(const std::string& name, int& width, int& height)
{
    common::CInterfacePtr<IMemory> head = ReadHead(name, kSizeHeadBytes);
    if (!head) {
        return false;
    }
    const uint8_t* data = head->GetData();
    const int size = head->GetSize();
    // Containers are recognised first because their sizes come from their own headers; only other
    // data goes to the decoder.
    switch (GetContainerKind(data, static_cast<size_t>(size))) {
        case EContainerKind::DCF:
            return ReadDCFSize(data, static_cast<size_t>(size), width, height);
        case EContainerKind::PCF:
            return ReadPCFSize(data, static_cast<size_t>(size), width, height);
        case EContainerKind::CCR:
            return ReadCCRSize(data, static_cast<size_t>(size), width, height);
        case EContainerKind::None:
            break;
    }
    return GetHeadSize(name, data, size, width, height);
}

common::CInterfacePtr<ICGInfo> CCGManager::LoadInfo(const std::string& name)
{
    common::CInterfacePtr<IMemory> head = ReadHead(name, kInfoHeadBytes);
    if (!head) {
        return {};
    }
    const uint8_t* data = head->GetData();
    const int size = head->GetSize();
    switch (GetContainerKind(data, static_cast<size_t>(size))) {
        case EContainerKind::DCF:
            return ReadDCFInfo(data, static_cast<size_t>(size));
        case EContainerKind::PCF:
            return ReadPCFInfo(data, static_cast<size_t>(size));
        case EContainerKind::CCR:
            return ReadCCRInfo(data, static_cast<size_t>(size));
        case EContainerKind::None:
            break;
    }
    int width = 0;
    int height = 0;
    if (!GetHeadSize(name, data, size, width, height)) {
        return {};
    }
    // The 32 is fixed and not taken from the picture's header.
    return common::CInterfacePtr<ICGInfo>(new CCGInfo(width, height, 32, name));
}

// Hops from segment to segment by their stored lengths and writes width and height only when a
// frame segment is found.
bool ReadJPEGSizeFromFile(const std::string& path, int& width, int& height)
{
    filesystem::CFile file;
    if (!file.Open(path)) {
        return false;
    }
    const uint64_t size = file.GetSize();
    uint64_t position = 0;
    while (position < size) {
        uint8_t marker[2];
        if (position + 2 > size || !file.Seek(static_cast<uint32_t>(position)) || !file.Read(marker, 2) ||
            marker[0] != 0xFF) {
            return false;
        }
        const uint8_t code = marker[1];
        // These two markers, start and end of image, carry no length field, so the walk moves on
        // by the marker alone.
        if (code == 0xD8 || code == 0xD9) {
            position += 2;
            continue;
        }
        // Codes C4, C8 and CC lie within the range but do not start a frame.
        const bool startOfFrame =
            code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (startOfFrame) {
            uint8_t sizes[4];
            // The height follows the marker, the length and one precision byte, hence offset 5.
            // Values are big-endian: the bytes 01 E0 02 80 give height 480 and width 640.
            if (position + 5 >= size || !file.Seek(static_cast<uint32_t>(position + 5)) ||
                !file.Read(sizes, 4)) {
                return false;
            }
            height = sizes[0] << 8 | sizes[1];
            width = sizes[2] << 8 | sizes[3];
            return true;
        }
        uint8_t length[2];
        if (position + 4 > size || !file.Read(length, 2)) {
            return false;
        }
        // The stored length includes its own two bytes but not the marker: length 16 at position 2
        // leads to 20. Even a length of 0 advances by 2, so the walk ends.
        position += 2 + static_cast<uint64_t>(length[0] << 8 | length[1]);
        if (position >= size) {
            return false;
        }
    }
    return false;
}

// Null before creation and after release. The pointer stays owned here and dangles once the
// manager is replaced.
CCGManager* GetCGManager()
{
    return g_manager.get();
}

bool CreateCGManager()
{
    // The old manager goes first, worker included, so two never exist side by side; assigning
    // alone would build the new one before destroying the old.
    g_manager.reset();
    g_manager = std::make_unique<CCGManager>();
    return true;
}

void ReleaseCGManager()
{
    g_manager.reset();
}

bool InitCGManager(const common::CInterfacePtr<IQPAFile>& archive, bool developmentMode)
{
    return g_manager != nullptr && g_manager->Init(archive, developmentMode);
}

common::CInterfacePtr<ISurface> LoadCGSurface(const std::string& name)
{
    return g_manager ? g_manager->LoadSurface(name) : common::CInterfacePtr<ISurface>();
}

common::CInterfacePtr<ISurface> LoadCGSurfaceAsync(const std::string& name)
{
    return g_manager ? g_manager->LoadSurfaceAsync(name) : common::CInterfacePtr<ISurface>();
}

common::CInterfacePtr<ICGInfo> LoadCGInfo(const std::string& name)
{
    return g_manager ? g_manager->LoadInfo(name) : common::CInterfacePtr<ICGInfo>();
}

// Each call reads the head anew, so a caller needing both sides does half the work with GetCGSize.
int GetCGWidth(const std::string& name)
{
    int width = 0;
    int height = 0;
    return g_manager && g_manager->GetCGSize(name, width, height) ? width : 0;
}

int GetCGHeight(const std::string& name)
{
    int width = 0;
    int height = 0;
    return g_manager && g_manager->GetCGSize(name, width, height) ? height : 0;
}

}  // namespace cgmanager
