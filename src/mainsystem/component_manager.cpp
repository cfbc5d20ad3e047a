/*
 * Brings the engine's components up in a fixed order and takes them down in the reverse one. Each
 * component is a step with a create and a release function; Offering wraps a step so that its
 * script libraries are registered after creation and withdrawn before release. CreateAll clears
 * away an earlier run, sets the interface provider and runs the steps until one fails. DestroyAll
 * calls the releases without knowing which steps were created, so a release has to cope with a
 * component that was not made or is already gone.
 */
#include "mainsystem/component_manager.h"

#include <memory>

#include "base/output_log.h"
#include "data/adv_components.h"
#include "data/adv_engine_library.h"
#include "data/ex_writer_library.h"
#include "data/hobbin_adv_log_list_library.h"
#include "data/main_ex_file.h"
#include "data/main_ex_file_library.h"
#include "data/qpa_factory.h"
#include "data/qpa_factory_library.h"
#include "debugtools/debugtools_components.h"
#include "debugtools/output_log_library.h"
#include "debugtools/wendle_log_viewer_library.h"
#include "engine3d/core/engine3d_components.h"
#include "engine3d/core/pellam_model_engine_library.h"
#include "engine3d/library/lumboengine_library.h"
#include "engine3d/scene/app_component.h"
#include "graphics/sprite_engine_component.h"
#include "graphics/sprite_engine_library.h"
#include "graphics/surface_factory.h"
#include "images/cg_components.h"
#include "images/cg_manager_library.h"
#include "images/decode_cg.h"
#include "images/graph.h"
#include "images/text_surface_manager_library.h"
#include "mainsystem/component_supplier.h"
#include "mainsystem/input_components.h"
#include "mainsystem/input_string_library.h"
#include "mainsystem/ozrel_input_engine_library.h"
#include "mainsystem/parts_input_source.h"
#include "mainsystem/system_service.h"
#include "mainsystem/system_service_library.h"
#include "parts/animation/activity_engine.h"
#include "parts/animation/flat_manager.h"
#include "parts/animation/flat_sprite.h"
#include "parts/construction/construction_sprite.h"
#include "parts/construction/construction_worker.h"
#include "parts/controls/control_flats.h"
#include "parts/controls/gui_control_view.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_engine_component.h"
#include "parts/library/partsengine_library.h"
#include "parts/sprites/ll_parts.h"
#include "sound/sound_engine_component.h"
#include "sound/tamber_sound_engine_library.h"
#include "vm/hll_binder.h"
#include "vmlib/builtin/array_library.h"
#include "vmlib/builtin/delegate_library.h"
#include "vmlib/builtin/float_library.h"
#include "vmlib/builtin/hash_map_library.h"
#include "vmlib/builtin/int_library.h"
#include "vmlib/builtin/string_library.h"
#include "vmlib/commonsystemdata/common_system_data_library.h"
#include "vmlib/httpdownloader/http_downloader.h"
#include "vmlib/httpdownloader/http_downloader_library.h"
#include "vmlib/math/math_library.h"
#include "vmlib/msgskip/msg_skip_library.h"
#include "vmlib/oslibs/clipboard_library.h"
#include "vmlib/oslibs/file_dialog_library.h"
#include "vmlib/oslibs/file_operation_library.h"
#include "vmlib/oslibs/install_info_library.h"
#include "vmlib/passregister/pass_register_library.h"
#include "vmlib/random/random_generators.h"
#include "vmlib/state/system_library.h"
#include "vmlib/textfile/text_file_library.h"
#include "vmlib/vmlib_components.h"
#include "vmlib/vsfile/vs_file_library.h"

namespace mainsystem {

namespace {

using SStep = CComponentManager::SStep;
using SContext = CComponentManager::SContext;

// Adapts a create function that needs nothing from the context to the step's signature. The
// function pointer is captured by value, so the step can be copied and moved freely.
SStep Plain(const char* name, bool (*create)(), void (*release)())
{
    return SStep{name, [create](const SContext&) { return create(); }, release};
}

// The parts engine reads the game screen and the display scale from the main
// window through the system service.
partsengine::SPartsScreen PartsScreen()
{
    return {systemservice::GetScreenWidth(), systemservice::GetScreenHeight(),
            systemservice::GetScreenScale()};
}

// The one construction worker of the parts engine: construction sprites build on it, and the
// engine counts as busy while it has work.
std::unique_ptr<partsengine::CConstructionWorker> g_constructionWorker;
// The flat manager: flat sprites load through it and its worker counts in the busy state.
std::unique_ptr<partsengine::CFlatManager> g_flatManager;

// The screen source, input, sprite hooks and activities are installed before the engine is made.
// The hooks receive plain pointers to the two global workers, which must therefore outlive the
// engine. If the engine cannot be made, the workers stay until ReleasePartsEngine runs.
bool CreatePartsEngine()
{
    partsengine::SetPartsScreenSource(&PartsScreen);
    partsengine::InstallLLPartsFactory();
    mainwindow::InstallPartsInput();
    g_constructionWorker = std::make_unique<partsengine::CConstructionWorker>();
    partsengine::InstallConstructionSprites(g_constructionWorker.get());
    // Without the archive service the flat manager still serves loose files in
    // development mode, so its failure does not stop the start.
    g_flatManager = std::make_unique<partsengine::CFlatManager>();
    g_flatManager->Init();
    partsengine::InstallFlatSprites(g_flatManager.get());
    partsengine::InstallControlViews();
    partsengine::InstallControlFlats(g_flatManager.get());
    // The engine holds the activity files and the motions, and each scene an
    // activity store; the engine's initialisation loads them.
    partsengine::InstallActivities();
    return partsengine::CreateGUIEngine();
}

// The engine's parts, construction and flat sprites among them, go before the workers they use.
void ReleasePartsEngine()
{
    partsengine::ReleaseGUIEngine();
    // The hook is emptied before the worker is deleted, so it does not keep a pointer to a
    // destroyed object.
    partsengine::InstallConstructionSprites(nullptr);
    g_constructionWorker.reset();
    // Flat sprites and control flats were both given the flat manager, so both have to let go of
    // it before it is reset.
    partsengine::InstallFlatSprites(nullptr);
    partsengine::InstallControlFlats(nullptr);
    g_flatManager.reset();
    partsengine::UninstallActivities();
}

// The name is a plain pointer that is copied into the step's functions, so it must refer to a
// literal or other text that lives as long as the steps.
struct SLibrary {
    const char* name;
    ryn3vm::HllDispatcher dispatcher;
};

// The component offers its script libraries once it is made and withdraws them
// before it goes, so a program never binds to a component that is not there.
SStep Offering(SStep step, std::vector<SLibrary> libraries)
{
    // The original functions are taken out first, because step.create and step.release are
    // overwritten below by wrappers that call them.
    auto create = std::move(step.create);
    auto release = std::move(step.release);
    step.create = [create, libraries](const SContext& context) {
        // An empty create function counts as success, so a step can exist just to offer libraries.
        // When creation fails, none of the step's libraries is registered.
        if (create && !create(context)) {
            return false;
        }
        for (const SLibrary& library : libraries) {
            hllbinder::RegisterDispatcher(library.name, library.dispatcher);
        }
        return true;
    };
    step.release = [release, libraries] {
        // This also runs for a step whose create was not reached or failed, so withdrawing a name
        // that is not registered has to be harmless.
        for (const SLibrary& library : libraries) {
            hllbinder::UnregisterDispatcher(library.name);
        }
        if (release) {
            release();
        }
    };
    return step;
}

}  // namespace

// The position in this list is the only statement of what depends on what: a component may rely on
// those above it, while being created and while being released. A new step belongs below
// everything it uses. The result is plain data; nothing is created until CreateAll walks it.
std::vector<SStep> CComponentManager::MakeEngineSteps()
{
    std::vector<SStep> steps;
    // The machine's own libraries, there for every program.
    steps.push_back(Offering(SStep{"VMLibraries", {}, {}}, {{"system", ryn3vm::SystemDispatch},
                                                            {"Ryn3VM", ryn3vm::Ryn3VMDispatch},
                                                            {"Int", vmlib::IntDispatch},
                                                            {"Float", vmlib::FloatDispatch},
                                                            {"String", vmlib::StringDispatch},
                                                            {"Math", math::MathDispatch},
                                                            {"Array", vmlib::ArrayDispatch},
                                                            {"Delegate", vmlib::DelegateDispatch},
                                                            {"HashMap", vmlib::HashMapDispatch}}));
    steps.push_back(Offering(Plain("MainEXFile", MainEXFile::Create, MainEXFile::Release),
                             {{MainEXFile::kLibraryName, MainEXFile::Dispatch}}));
    steps.push_back(
        Plain("SurfaceFactory", surfacefactory::CreateSurfaceFactory, surfacefactory::ReleaseSurfaceFactory));
    steps.push_back(Plain("Graph", graph::CreateGraph, graph::ReleaseGraph));
    steps.push_back(Offering(Plain("QPAFactory", qpafactory::CreateFactory, qpafactory::ReleaseFactory),
                             {{"QPAFactory", qpafactory::QPAFactoryDispatch}}));
    steps.push_back(Plain("DecodeCG", decodecg::CreateDecodeCG, decodecg::ReleaseDecodeCG));
    // Below SurfaceFactory and Graph, whose interfaces the text surface manager holds. In the
    // reverse walk it is released ahead of both.
    steps.push_back(Offering(
        Plain("TextSurface", textsurface::CreateTextSurfaceManager, textsurface::ReleaseTextSurfaceManager),
        {{"TextSurfaceManager", textsurface::TextSurfaceManagerDispatch}}));
    steps.push_back(Plain("RandomGenerators", CreateRandomGenerators, math::DestroyRandomGenerators));
    steps.push_back(Offering(
        Plain("SystemService", systemservice::CreateSystemService, systemservice::ReleaseSystemService),
        {{"SystemService", systemservice::SystemServiceDispatch}}));
    // Only drops the cached log: the log is asked for again when next used.
    steps.push_back(Offering(
        SStep{"OutputLog", [](const SContext&) { return OutputLogRelease(); }, [] { OutputLogRelease(); }},
        {{dplogviewer::kOutputLogLibraryName, dplogviewer::OutputLogDispatch}}));
    steps.push_back(Offering(Plain("ReadSkip", vmlib::CreateReadSkipStore, vmlib::ReleaseReadSkipStore),
                             {{"MsgSkip", msgskip::MsgSkipDispatch}}));
    steps.push_back(Offering(
        Plain("PellamModelEngine", pellam::CreatePellamModelEngine, pellam::ReleasePellamModelEngine),
        {{"PellamModelEngine", pellam::PellamModelEngineDispatch}}));
    steps.push_back(
        Offering(Plain("InputString", inputstring::CreateInputString, inputstring::ReleaseInputString),
                 {{"InputString", inputstring::InputStringDispatch}}));
    // Written out without Plain because creation needs the main system from the context.
    steps.push_back(Offering(
        SStep{"PassRegister", [](const SContext& c) { return vmlib::CreatePassRegister(c.mainSystem); },
              vmlib::ReleasePassRegister},
        {{"PassRegister", passregister::PassRegisterDispatch}}));
    steps.push_back(Offering(Plain("VSFile", vmlib::CreateVSFile, vmlib::ReleaseVSFile),
                             {{"VSFile", vsfile::VSFileDispatch}}));
    steps.push_back(Offering(Plain("InputEngine", ozrel::CreateInputEngine, ozrel::ReleaseInputEngine),
                             {{"OzrelInputEngine", ozrel::OzrelInputEngineDispatch}}));
    steps.push_back(Offering(Plain("CGManager", cgmanager::CreateCGManager, cgmanager::ReleaseCGManager),
                             {{"CGManager", cgmanager::CGManagerDispatch}}));
    steps.push_back(Offering(Plain("SpriteEngine", vosket::CreateSpriteEngine, vosket::ReleaseSpriteEngine),
                             {{"VosketSpriteEngine", vosket::VosketSpriteEngineDispatch}}));
    steps.push_back(Offering(Plain("SoundEngine", tamber::CreateSoundEngine, tamber::ReleaseSoundEngine),
                             {{tamber::kLibraryName, tamber::TamberSoundEngineDispatch}}));
    // Uses the local pair of functions and not the engine's own, so that the construction worker
    // and the flat manager are made and deleted together with the engine. It stands below
    // SystemService, which PartsScreen asks for the screen size and scale.
    steps.push_back(Offering(Plain("GUIEngine", CreatePartsEngine, ReleasePartsEngine),
                             {{"PartsEngine", partsengine::PartsEngineDispatch}}));
    // Takes the component supplier from the context, so CreateAll's caller has to pass one that
    // suits this step.
    steps.push_back(
        Offering(SStep{"LumboEngine", [](const SContext& c) { return lumboengine::CreateApp(c.supplier); },
                       lumboengine::ReleaseApp},
                 {{"LumboEngine", lumboengine::LumboEngineDispatch}}));
    steps.push_back(
        Offering(Plain("ADVLogList", advengine::CreateADVLogList, advengine::ReleaseADVLogList),
                 {{advengine::kHobbinADVLogListLibraryName, advengine::HobbinADVLogListDispatch}}));
    steps.push_back(
        Offering(Plain("CommonSystemData", vmlib::CreateCommonSystemData, vmlib::ReleaseCommonSystemData),
                 {{"CommonSystemData", commonsystemdata::CommonSystemDataDispatch}}));
    // The instance value given to CreateAll is handed on here.
    steps.push_back(
        Offering(SStep{"LogViewer", [](const SContext& c) { return wendle::CreateLogViewer(c.instance); },
                       wendle::ReleaseLogViewer},
                 {{wendle::kWendleLogViewerLibraryName, wendle::WendleLogViewerDispatch}}));
    steps.push_back(Offering(
        Plain("HTTPDownloader", httpdownloader::CreateHTTPDownloader, httpdownloader::ReleaseHTTPDownloader),
        {{"HTTPDownloader", httpdownloader::HTTPDownloaderDispatch}}));
    // The stateless system libraries come with the clipboard, the one of them that keeps an object.
    steps.push_back(Offering(Plain("Clipboard", clipboard::CreateClipboard, clipboard::ReleaseClipboard),
                             {{"Clipboard", clipboard::ClipboardDispatch},
                              {"FileOperation", fileoperation::FileOperationDispatch},
                              {"FileDialog", filedialog::FileDialogDispatch},
                              {"InstallInfo", installinfo::InstallInfoDispatch}}));
    steps.push_back(Offering(Plain("TextFile", vmlib::CreateTextFileManager, vmlib::ReleaseTextFileManager),
                             {{"TextFile", textfile::TextFileDispatch}}));
    steps.push_back(Offering(Plain("ADVEngine", advengine::CreateADVEngine, advengine::ReleaseADVEngine),
                             {{advengine::kADVEngineLibraryName, advengine::ADVEngineDispatch}}));
    // Emptied both when made and when released, so no handle outlives a run.
    steps.push_back(Offering(SStep{"EXWriter",
                                   [](const SContext&) {
                                       exfile::DestroyDefineDataFactories();
                                       return true;
                                   },
                                   exfile::DestroyDefineDataFactories},
                             {{exfile::kEXWriterLibraryName, exfile::EXWriterDispatch}}));
    // Offers no library of its own: the HashMap script functions are registered by the first step.
    // As the last entry this is created after all the others and released before them, so its
    // release runs while those functions are still registered.
    steps.push_back(Plain("HashMap", vmlib::CreateHashMapList, vmlib::ReleaseHashMapList));
    return steps;
}

CComponentManager::CComponentManager() : steps_(MakeEngineSteps()) {}

// Runs a list chosen by the caller under the same rules: created front to back, released back to
// front.
CComponentManager::CComponentManager(std::vector<SStep> steps) : steps_(std::move(steps)) {}

CComponentManager::~CComponentManager()
{
    // Covers an owner that did not call DestroyAll. After an explicit call the releases simply run
    // a second time.
    DestroyAll();
}

// Returns false at the first step that fails and leaves the earlier ones standing. They are
// released by DestroyAll, which the caller, the next CreateAll or the destructor runs. With steps
// A, B and C where B fails, C is not created, yet the release functions of all three are called
// later.
bool CComponentManager::CreateAll(std::uint64_t instance, IMainSystem* mainSystem,
                                  IComponentSupplier* supplier)
{
    // On a fresh manager this calls release functions before anything has been created.
    DestroyAll();
    // Has to follow DestroyAll, which sets the provider to null, and to precede the steps, so that
    // a component can look up the main system's interfaces while it is being created.
    SetInterfaceProvider(mainSystem);
    // Lives only for the duration of this call. A create function may keep the values it carries,
    // but not a reference to the context itself.
    const SContext context{instance, mainSystem, supplier};
    for (const SStep& step : steps_) {
        if (step.create && !step.create(context)) {
            return false;
        }
    }
    return true;
}

void CComponentManager::DestroyAll()
{
    // The analyser controller is not in the step list, so it is released here by hand, while the
    // components are still in place.
    debugplugin::ReleaseAnalyserController();
    // In reverse, so a component goes before those it was built on. With the engine's list,
    // HashMap is released first and VMLibraries last.
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
        if (step->release) {
            step->release();
        }
    }
    // Cleared last, so the release functions above can still reach the main system's interfaces.
    SetInterfaceProvider(nullptr);
}

}  // namespace mainsystem
