// A CG manager over a scratch game folder, an in-memory archive and the process-wide surface factory,
// IGraph and decoder service, with pictures told apart by a colour of their own.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/output_log.h"
#include "cgconv/container_writers.h"
#include "cgconv/picture_writers.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "images/cg_manager.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "images/graph.h"
#include "qpapack/memory_archive.h"
#include "support/unique_name.h"
#include "vm/main_system_interfaces.h"

namespace cgtest {

using Bytes = std::vector<uint8_t>;
using Colour = std::array<uint8_t, 4>;
using SurfacePtr = common::CInterfacePtr<ISurface>;
using CCGManagerPtr = std::unique_ptr<cgmanager::CCGManager>;

// The colour of the pictures the manager tests load.
inline const Colour kGrey = {9, 9, 9, 255};

// Keeps each logged text as its own string, so that tests can look at the messages after the
// caller's buffer is gone.
class CCapturedLog : public common::SuicideRefCounter<IOutputLog> {
public:
    void AddTextToDefault(const char* text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// Only the save root has a value, set in SetUp. The returned pointer belongs to root and is good
// until root changes.
class CFakePaths : public IRynxPath {
public:
    const char* GetBaseFolder() override { return ""; }
    const char* GetGameFolder() override { return ""; }
    const char* GetSaveRoot() override { return root.c_str(); }
    std::string root;
};

class CFakeSettings : public IRyn0Ini2 {
public:
    int GetIniFileVersion() override { return 0; }
    const char* GetGameName() override { return ""; }
    const char* GetRegName() override { return ""; }
    const char* GetCodeName() override { return "code.qcf"; }
    const char* GetDLLFolder() override { return ""; }
    const char* GetLoadDLL(int) override { return nullptr; }
    // Joined to the save root, this names the folder that WriteSave fills, so the two have to be
    // changed together.
    const char* GetSaveFolder() override { return "SaveData"; }
    bool UseJoypad() override { return false; }
    int GetViewWidth() override { return 0; }
    int GetViewHeight() override { return 0; }
    int GetSubViewWidth() override { return 0; }
    int GetSubViewHeight() override { return 0; }
};

// A surface of one colour, alpha included.
inline common::CInterfacePtr<surfacefactory::CSurface> Solid(
    int width, int height, Colour colour,
    surfacefactory::SurfaceKind kind = surfacefactory::SurfaceKind::ColourAndAlpha)
{
    common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
    // An EXPECT and not an ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_TRUE(surface->Create(width, height, kind));
    for (int x = 0; x < width; ++x) {
        std::copy(colour.begin(), colour.end(), surface->GetPixelAddress(x, 0));
    }
    // Only the first row is written pixel by pixel and then copied down. The copy takes width * 4
    // bytes and not the pitch, so padding at the end of a row is never touched. All surface kinds
    // are written with 4 bytes per pixel, alpha last.
    for (int y = 1; y < height; ++y) {
        std::memcpy(surface->GetPixelAddress(0, y), surface->GetPixelAddress(0, 0),
                    static_cast<size_t>(width) * 4);
    }
    return surface;
}

inline SurfacePtr SolidSurface(int width, int height, Colour colour)
{
    // Detach gives up the reference without releasing it, and the new pointer takes it over, so
    // the surface changes its pointer type but keeps its owner count.
    return SurfacePtr(Solid(width, height, colour).Detach());
}

inline Bytes QNT(ISurface& surface)
{
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    common::CInterfacePtr<IMemory> bytes(encoder->Encode(&surface));
    // The bytes are copied out because the encoder's memory is released on return. A failed encode
    // gives an empty file and no test failure here, so it shows up later as a CG that does not
    // load.
    return bytes ? Bytes(bytes->GetData(), bytes->GetData() + bytes->GetSize()) : Bytes();
}

inline Bytes SolidQNT(int width, int height, Colour colour)
{
    // The temporary surface lives until the end of the full expression, so the reference passed to
    // QNT stays valid for the whole encode.
    return QNT(*Solid(width, height, colour).Get());
}

inline Bytes PNG(ISurface& surface)
{
    Bytes bytes;
    EXPECT_TRUE(cgconv::EncodePNG(surface, bytes));
    return bytes;
}

inline Colour PixelAt(ISurface* surface, int x, int y)
{
    // Reads four bytes without a check, so the surface must have a pixel address and (x, y) must
    // lie inside it.
    const uint8_t* p = surface->GetPixelAddress(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Sets up what a manager needs but does not create one. A test fills the archive and writes its
// folders first, then calls Start and uses manager. The surface factory, the graph, the decoder,
// the base folder and the interface provider are shared by the process, so TearDown has to undo
// each of them.
class CGManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The base folder is global, so the old one is kept for TearDown. The unique folder name
        // keeps test processes that run side by side out of each other's files.
        m_oldBase = filesystem::GetBaseFolder();
        m_host = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_cg");
        std::filesystem::create_directories(m_host);
        std::string engine = m_host.string();
        // The engine gets its paths with backslashes, while m_host keeps the native form that
        // std::filesystem needs to write the same files.
        std::replace(engine.begin(), engine.end(), '/', '\\');
        filesystem::SetBaseFolder(engine);
        m_paths.root = engine + "\\Save";
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        decodecg::CreateDecodeCG();
        archive = common::CInterfacePtr<qpapack::CMemoryArchive>(new qpapack::CMemoryArchive);
        // The lambda captures this, so it has to be removed before the fixture is destroyed. Each
        // pointer is cast to its interface before it becomes a void*, because the receiver can
        // only turn it back into that interface type. Unknown ids give null.
        common::SetInterfaceProvider([this](const common::InterfaceId& id) -> void* {
            if (id == IID_IOutputLog) {
                return static_cast<IOutputLog*>(m_log);
            }
            if (id == IID_IRynxPath) {
                return static_cast<IRynxPath*>(&m_paths);
            }
            if (id == IID_IRyn0Ini2) {
                return static_cast<IRyn0Ini2*>(&m_settings);
            }
            return nullptr;
        });
    }

    void TearDown() override
    {
        // The order matters. The manager goes first, while its archive, log and services still
        // exist. The provider is emptied before m_log is released, so that nobody can be handed a
        // dead log, and the services go in the reverse order of their creation.
        manager.reset();
        archive.Reset();
        OutputLogRelease();
        common::SetInterfaceProvider({});
        m_log->Release();
        decodecg::ReleaseDecodeCG();
        graph::ReleaseGraph();
        surfacefactory::ReleaseSurfaceFactory();
        filesystem::SetBaseFolder(m_oldBase);
        // With an error code, a folder that cannot be removed does not throw out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_host, ignored);
    }

    // A manager over the archive as filled so far (and the folders as written so far).
    CCGManagerPtr& Start(bool development = true, int64_t cacheLimit = cgmanager::kCacheByteLimit)
    {
        // Calling Start again replaces the manager with one that has an empty cache. The new one
        // is constructed before the old one is destroyed, so for a moment both exist.
        manager = std::make_unique<cgmanager::CCGManager>(cacheLimit);
        EXPECT_TRUE(manager->Init(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), development));
        return manager;
    }

    // Relative to the game folder, '/' separated.
    void WriteFile(const std::string& name, const Bytes& bytes) const
    {
        const std::filesystem::path path = m_host / name;
        // Creates missing folders on the way, and trunc makes a second write replace the file
        // completely.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void WriteFirst(const std::string& name, const Bytes& bytes) const
    {
        WriteFile("DebugData/01_First/CG/" + name, bytes);
    }
    void WriteLast(const std::string& name, const Bytes& bytes) const
    {
        WriteFile("DebugData/02_Last/CG/" + name, bytes);
    }
    void WriteSave(const std::string& name, const Bytes& bytes) const
    {
        WriteFile("Save/SaveData/" + name, bytes);
    }

    const std::vector<std::string>& LogTexts() const { return m_log->texts; }
    const std::filesystem::path& Host() const { return m_host; }

    common::CInterfacePtr<qpapack::CMemoryArchive> archive;
    CCGManagerPtr manager;

private:
    std::filesystem::path m_host;
    std::string m_oldBase;
    // Starts with the reference that new gives it, which TearDown releases. The object is
    // reference counted, so it is held by pointer, unlike the two plain members below, which live
    // and die with the fixture.
    CCapturedLog* m_log = new CCapturedLog;
    CFakePaths m_paths;
    CFakeSettings m_settings;
};

}  // namespace cgtest
