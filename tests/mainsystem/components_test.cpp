#include "base/sjis_literal.h"
#include "mainsystem/component_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/zlib_compressor.h"
#include "engine3d/core/draw_d3d_plugin_manager.h"
#include "game_folder.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"
#include "mainsystem/component_supplier.h"
#include "mainsystem/load_dll.h"
#include "platform/shared_library.h"
#include "vm/hll_binder.h"
#include "vm/main_system_interfaces.h"

namespace {

using mainsystem::CComponentManager;
using Texts = std::vector<std::string>;

// Serves mainly as an address to compare with: the tests check that this very object reaches the
// steps, the global provider and the supplier. It answers every interface request with null.
class FakeMainSystem : public IMainSystem {
public:
    void* GetInterface(const common::InterfaceId&) override { return nullptr; }
    const char* GetVersionString() override { return ""; }
    void ClearCallbacks() override {}
    void RequestRestart() override {}
    bool IsRestartRequested() override { return false; }
    void SetRestarted(bool) override {}
    bool IsRestarted() override { return false; }
};

TEST(ComponentManagerTest, CreatesInOrderStopsAtAFailureAndReleasesInReverse)
{
    Texts log;
    FakeMainSystem mainSystem;
    std::vector<CComponentManager::SStep> steps;
    for (const char* name : {"a", "b", "c", "d"}) {
        // The lambdas outlive the loop, so the name is captured by value, while the log and the
        // main system are captured by reference and must outlive the manager.
        steps.push_back({name,
                         [&log, &mainSystem, name](const CComponentManager::SContext& context) {
                             EXPECT_EQ(context.mainSystem, &mainSystem);
                             // The global provider has to be set before the first create step
                             // runs, since a component may ask for it while it is being made.
                             EXPECT_EQ(mainsystem::GetInterfaceProvider(), &mainSystem);
                             log.push_back(std::string("+") + name);
                             // The entry is logged before the failure is returned, so "+c" appears
                             // in the log although c fails, and d is never tried.
                             return std::strcmp(name, "c") != 0;
                         },
                         [&log, name] { log.push_back(std::string("-") + name); }});
    }
    CComponentManager manager(std::move(steps));
    EXPECT_FALSE(manager.CreateAll(7, &mainSystem, nullptr));
    // CreateAll begins with a full release pass, which is why four release entries come before the
    // first creation. After the failure at c there is no second pass; cleaning up is left to the
    // caller.
    EXPECT_EQ(log, (Texts{"-d", "-c", "-b", "-a", "+a", "+b", "+c"}));
    EXPECT_EQ(mainsystem::GetInterfaceProvider(), &mainSystem) << "what was made stays until the release";
    log.clear();
    manager.DestroyAll();
    // Every step is released, even c, which failed, and d, which was never created. A release
    // function must therefore cope with a component that does not exist.
    EXPECT_EQ(log, (Texts{"-d", "-c", "-b", "-a"}));
    EXPECT_EQ(mainsystem::GetInterfaceProvider(), nullptr);
}

TEST(ComponentManagerTest, EngineComponentsComeAndGoWhole)
{
    FakeMainSystem mainSystem;
    CComponentManager manager;
    // There are 30 steps but 35 library names below, so steps and libraries do not pair off one to
    // one. A step added to or taken from the engine must be matched here.
    ASSERT_EQ(CComponentManager::MakeEngineSteps().size(), 30u);
    const char* const libraries[] = {"system",
                                     "Ryn3VM",
                                     "Int",
                                     "Float",
                                     "String",
                                     "Math",
                                     "Array",
                                     "Delegate",
                                     "HashMap",
                                     "MainEXFile",
                                     "QPAFactory",
                                     "CGManager",
                                     "TextSurfaceManager",
                                     "MsgSkip",
                                     "PassRegister",
                                     "VSFile",
                                     "TextFile",
                                     "CommonSystemData",
                                     "TamberSoundEngine",
                                     "VosketSpriteEngine",
                                     "PartsEngine",
                                     "PellamModelEngine",
                                     "OzrelInputEngine",
                                     "InputString",
                                     "ADVEngine",
                                     "HobbinADVLogList",
                                     "OutputLog",
                                     "WendleLogViewer",
                                     "EXWriter",
                                     "SystemService",
                                     "HTTPDownloader",
                                     "Clipboard",
                                     "FileOperation",
                                     "FileDialog",
                                     "InstallInfo"};
    ASSERT_TRUE(manager.CreateAll(0, &mainSystem, nullptr));
    EXPECT_TRUE(surfacefactory::GetSurfaceFactory());
    EXPECT_TRUE(decodecg::GetDecodeCG());
    for (const char* name : libraries) {
        // A binder built from nothing but the name finds the dispatcher, so the libraries are
        // registered in state shared beyond the manager. That is why the loop after DestroyAll has
        // to look each one up again.
        EXPECT_NE(hllbinder::CHLLBinder(name).GetDispatcher(), nullptr) << name;
    }
    manager.DestroyAll();
    for (const char* name : libraries) {
        EXPECT_EQ(hllbinder::CHLLBinder(name).GetDispatcher(), nullptr) << name << " outlives its component";
    }
    EXPECT_FALSE(surfacefactory::GetSurfaceFactory());
    EXPECT_FALSE(graph::GetGraph());
    EXPECT_FALSE(decodecg::GetDecodeCG());
    // Releasing twice, or with nothing made, is harmless.
    manager.DestroyAll();
}

TEST(ComponentSupplierTest, CreatesObjectsByID)
{
    FakeMainSystem mainSystem;
    CComponentManager manager;
    ASSERT_TRUE(manager.CreateAll(0, &mainSystem, nullptr));
    common::CInterfacePtr<IComponentSupplier> supplier(new mainsystem::CComponentSupplier());
    // The supplier was constructed without arguments, so it takes the main system from the global
    // provider. After DestroyAll the same call gives null.
    EXPECT_EQ(supplier->GetMainSystem(), &mainSystem);

    // Globals come with a new reference for the caller.
    for (const common::InterfaceId& id : {IID_IDecodeCG, IID_IDecodeCG2}) {
        // Both ids must yield a pointer to the IDecodeCG2 interface, because CreateObject returns
        // void* and the cast cannot adjust the address.
        common::CInterfacePtr<IDecodeCG2> decoder(static_cast<IDecodeCG2*>(supplier->CreateObject(id)));
        EXPECT_EQ(decoder.Get(), decodecg::GetDecodeCG().Get());
    }
    common::CInterfacePtr<IGraph> graph(static_cast<IGraph*>(supplier->CreateObject(IID_IGraph)));
    EXPECT_EQ(graph.Get(), graph::GetGraph().Get());
    common::CInterfacePtr<ISurfaceFactory> factory(
        static_cast<ISurfaceFactory*>(supplier->CreateObject(IID_ISurfaceFactory)));
    EXPECT_EQ(factory.Get(), surfacefactory::GetSurfaceFactory().Get());

    // The stored compressor's output is zlib data without compression.
    common::CInterfacePtr<ICompressor> stored(
        static_cast<ICompressor*>(supplier->CreateObject(IID_ICompressorStored)));
    ASSERT_TRUE(stored);
    const std::string input(300, 'a');
    auto packed = stored->Compress(input.data(), static_cast<int32_t>(input.size()));
    ASSERT_TRUE(packed);
    // The 11 extra bytes are the 2-byte zlib header, the 5-byte header of one stored block and the
    // 4-byte checksum, so 300 bytes become 311. The data starts at offset 2 + 5 = 7. An input over
    // 65535 bytes would need more blocks and break this sum.
    ASSERT_EQ(packed->GetSize(), static_cast<int32_t>(input.size() + 11));
    EXPECT_EQ(packed->GetData()[0], 0x78);
    EXPECT_EQ(packed->GetData()[2], 0x01) << "one final stored block";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packed->GetData()) + 7, input.size()), input);

    common::CInterfacePtr<ICompressor> smallest(
        static_cast<ICompressor*>(supplier->CreateObject(IID_ICompressorSmallest)));
    auto small = smallest->Compress(input.data(), static_cast<int32_t>(input.size()));
    ASSERT_TRUE(small);
    // Deflate matches reach 258 bytes, so 300 equal bytes can be coded as one literal and two
    // matches of 258 and 41.
    EXPECT_LT(small->GetSize(), 32);
    common::CInterfacePtr<IDecompressor> inflater(
        static_cast<IDecompressor*>(supplier->CreateObject(IID_IDecompressor)));
    // The output buffer gets its full size beforehand, as the caller has to know the unpacked
    // length.
    std::string output(input.size(), '\0');
    ASSERT_TRUE(inflater->Decompress(output.data(), static_cast<int32_t>(output.size()), small->GetData(),
                                     small->GetSize()));
    EXPECT_EQ(output, input);
    for (const common::InterfaceId& id : {IID_ICompressor, IID_ICompressorFastest}) {
        common::CInterfacePtr<ICompressor> compressor(static_cast<ICompressor*>(supplier->CreateObject(id)));
        EXPECT_TRUE(compressor);
    }

    // The parts engine's plug-in manager of the 3-D layers lives with the engine: counting never ends it.
    auto* plugins = static_cast<IDrawD3DPluginManager*>(supplier->CreateObject(mainsystem::IID_IPartsEngine));
    ASSERT_NE(plugins, nullptr);
    EXPECT_EQ(plugins->Release(), 1);
    EXPECT_FALSE(plugins->Unbind(plugins->GetCurrentHome(), 1)) << "no part 1";
    EXPECT_EQ(supplier->CreateObject(common::InterfaceId{9, 9, 9, {9}}), nullptr);
    // The test gives up its own references first, so that they do not keep the graph and the
    // factory alive past their release steps.
    graph.Reset();
    factory.Reset();
    manager.DestroyAll();
    EXPECT_EQ(supplier->CreateObject(mainsystem::IID_IPartsEngine), nullptr) << "no parts engine any more";
    EXPECT_EQ(supplier->GetMainSystem(), nullptr);
}

// Copies of the test plug-ins in the game folder, loaded through CLoadDLL.
class LoadDLLTest : public mainsystemtest::GameFolderTest {
protected:
    // An empty folder name puts the copy straight into the game folder. Overwriting lets a test
    // place the same name again.
    void Place(const std::string& folder, const std::string& built, const std::string& name)
    {
        std::filesystem::create_directories(HostPath(folder));
        std::filesystem::copy_file(std::string(VEYRA_TEST_PLUGIN_DIR) + "/" + built, HostPath(folder) / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The supplier a loaded copy received; null when that copy is not loaded.
    void* Received(const std::string& folder, const std::string& name)
    {
        platform::SharedLibrary library;
        // Attaches only to a library that is already loaded. Opening it here would load the copy
        // and defeat the checks that it was not loaded.
        if (!library.AttachLoaded((HostPath(folder) / name).string())) {
            return nullptr;
        }
        // The symbol is the address of the plug-in's variable, hence the extra dereference to get
        // the supplier stored in it.
        return *static_cast<void**>(library.Symbol("receivedSupplier"));
    }

    common::CInterfacePtr<IComponentSupplier> supplier{new mainsystem::CComponentSupplier()};
};

TEST_F(LoadDLLTest, SwitchFolderComesFirstThenTheDLLFolder)
{
    Place("switch", "TestPlugin.so", "Plug.so");
    Place("DLL", "TestPlugin.so", "Plug.so");
    Place("DLL", "TestPlugin.so", "Only.so");
    mainsystem::CLoadDLL loader;
    // Names are given in Windows form: the ending is swapped for .so whatever its case, and the
    // backslash in the folder path is accepted.
    ASSERT_TRUE(loader.Load({"Plug.dll", "Only.DLL"}, "switch", engine_ + "\\DLL", supplier.Get()));
    EXPECT_EQ(loader.GetLoadedCount(), 2u);
    EXPECT_EQ(Received("switch", "Plug.so"), supplier.Get());
    EXPECT_EQ(Received("DLL", "Plug.so"), nullptr) << "the DLL folder's copy is never loaded";
    EXPECT_EQ(Received("DLL", "Only.so"), supplier.Get());
    EXPECT_TRUE(notices_.empty());
    loader.Unload();
    EXPECT_EQ(Received("switch", "Plug.so"), nullptr);
}

TEST_F(LoadDLLTest, NeverFallsBackToTheSearchPath)
{
    Place("", "TestPlugin.so", "Here.so");
    mainsystem::CLoadDLL loader;
    // Present in the current folder and by bare name, but in neither listed folder.
    EXPECT_FALSE(loader.Load({"Here.dll"}, "", engine_ + "\\DLL", supplier.Get()));
    // The notice shows the name as it was asked for, with its .dll ending, not the file name tried
    // on the host.
    EXPECT_EQ(notices_, Texts{"DLL【 Here.dll 】の読み込みに失敗しました"_sj});
    EXPECT_EQ(loader.GetLoadedCount(), 0u);
}

TEST_F(LoadDLLTest, DuplicatesAreReportedAndLoadedAllTheSame)
{
    Place("DLL", "BarePlugin.so", "a.so");
    Place("DLL/sub", "BarePlugin.so", "a.so");
    // Needs a file system that tells case apart, as sub holds both a.so and A.so.
    Place("DLL/sub", "BarePlugin.so", "A.so");
    mainsystem::CLoadDLL loader;
    ASSERT_TRUE(loader.Load({"a.dll", "sub\\A.dll"}, "", "DLL", supplier.Get()));
    EXPECT_TRUE(notices_.empty()) << "names differing in case are no duplicates";
    // Here the folder and the case of the ending differ, yet the names still clash: only the bare
    // name "a" counts.
    ASSERT_TRUE(loader.Load({"a.dll", "sub\\a.DLL"}, "", "DLL", supplier.Get()));
    EXPECT_EQ(notices_, Texts{"DLL【 a.dll 】は重複してロードされています"_sj});
    // A library without "SetComponentSupplier" is kept all the same.
    EXPECT_EQ(loader.GetLoadedCount(), 2u);
}

TEST_F(LoadDLLTest, AFailureKeepsWhatWasLoadedUntilUnload)
{
    Place("DLL", "TestPlugin.so", "Good.so");
    mainsystem::CLoadDLL loader;
    // Loading stops at the missing library. Had it gone on, the second Good.dll would have counted
    // as well, since duplicates are loaded, and the count would be 2.
    EXPECT_FALSE(loader.Load({"Good.dll", "Missing.dll", "Good.dll"}, "", "DLL", supplier.Get()));
    EXPECT_EQ(loader.GetLoadedCount(), 1u);
    loader.Unload();
    EXPECT_EQ(loader.GetLoadedCount(), 0u);
}

}  // namespace
