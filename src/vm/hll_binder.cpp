/*
 * Keeps one process-wide table from library name to dispatcher and uses it to bind a program's
 * libraries. Components fill or clear entries under a lock; BindLibraries looks each library up
 * there first and turns to a loaded shared object when no dispatcher is offered. Binding stores
 * what it finds in the program's library descriptions, so a dispatcher registered later does not
 * reach a program already bound.
 */
#include "vm/hll_binder.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <vector>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "platform/shared_library.h"

namespace hllbinder {

namespace {

// The libraries the engine's components offer, in the order names are compared.
constexpr std::array<const char*, 36> kEngineLibraries = {
    "system",
    "Int",
    "Float",
    "String",
    "Array",
    "HashMap",
    "Delegate",
    "Math",
    "PellamModelEngine",
    "FileOperation",
    "OzrelInputEngine",
    "HobbinADVLogList",
    "VSFile",
    "SystemService",
    "PassRegister",
    "CommonSystemData",
    "InputString",
    "OutputLog",
    "MsgSkip",
    "TamberSoundEngine",
    "WendleLogViewer",
    "VosketSpriteEngine",
    "PartsEngine",
    "QPAFactory",
    "MainEXFile",
    "InstallInfo",
    "FileDialog",
    "LumboEngine",
    "HTTPDownloader",
    "Clipboard",
    "Ryn3VM",
    "TextFile",
    "CGManager",
    "ADVEngine",
    "TextSurfaceManager",
    "EXWriter",
};

struct Registry {
    std::mutex lock;
    // The engine's names first, in table order, then any other registered name.
    std::vector<std::pair<std::string, ryn3vm::HllDispatcher>> entries;

    // The engine's names start with a null dispatcher, which a lookup answers just like an unknown
    // name until a component registers.
    Registry()
    {
        for (const char* name : kEngineLibraries) {
            entries.emplace_back(name, nullptr);
        }
    }
};

Registry& GetRegistry()
{
    // Built on the first call, so registration also works from another file's static initializer,
    // whatever the order those run in.
    static Registry registry;
    return registry;
}

}  // namespace

// Names stay unique: a known name has its dispatcher replaced, so the latest registration wins,
// and an unknown one is appended.
void RegisterDispatcher(const std::string& name, ryn3vm::HllDispatcher dispatcher)
{
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    for (auto& [entryName, entryDispatcher] : registry.entries) {
        if (entryName == name) {
            entryDispatcher = dispatcher;
            return;
        }
    }
    registry.entries.emplace_back(name, dispatcher);
}

void UnregisterDispatcher(const std::string& name)
{
    // The entry stays with a null dispatcher, so the table keeps its order and a later
    // registration reuses the place. A name never registered before gains an empty entry.
    RegisterDispatcher(name, nullptr);
}

ryn3vm::HllDispatcher CHLLBinder::GetDispatcher() const
{
    Registry& registry = GetRegistry();
    // Held for the search alone; the dispatcher is called after the lock is gone.
    std::lock_guard guard(registry.lock);
    for (const auto& [entryName, entryDispatcher] : registry.entries) {
        if (entryName == m_name) {
            return entryDispatcher;
        }
    }
    return nullptr;
}

}  // namespace hllbinder

namespace ryn3vm {

namespace {

// A library is looked for among the shared objects already in the process, by the
// name the plug-in was loaded under: "X" and "X.dll" both mean the host's "X.so".
bool AttachModule(platform::SharedLibrary& module, const std::string& name)
{
    // Bare names only: an empty name or one with a path separator is refused before the loader is
    // asked.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        return false;
    }
    // A dot anywhere counts as an extension, so "A.B" is passed on unchanged while "A" becomes
    // "A.dll".
    const bool hasExtension = name.find('.') != std::string::npos;
    return module.AttachLoaded(hasExtension ? name : name + ".dll");
}

}  // namespace

bool BindLibraries(CProgramImage& program)
{
    std::string failures;
    for (int i = 0; i < program.GetLibraryCount(); ++i) {
        LibraryDesc* library = program.GetLibrary(i);
        library->dispatcher = hllbinder::CHLLBinder(library->name).GetDispatcher();
        // A dispatcher serves the whole library, so no function addresses are looked up.
        if (library->dispatcher != nullptr) {
            continue;
        }
        platform::SharedLibrary module;
        if (!AttachModule(module, library->name)) {
            failures += common::Format("%s\n", library->name);
            // A missing library adds one line to the notice; its functions are not listed as well.
            continue;
        }
        for (LibraryFunctionDesc& function : library->functions) {
            // A missing export leaves null here and the loop goes on, so the notice names the
            // library's other missing functions too.
            function.dllAddress = module.Symbol(function.name.c_str());
            if (function.dllAddress == nullptr) {
                failures += common::Format("%s.%s()\n", library->name, function.name);
            }
        }
    }
    if (!failures.empty()) {
        return usernotice::Error(
            common::Format("以下のHLL関数アドレス取得に失敗しました\n\n%s"_sj, failures));
    }
    return true;
}

}  // namespace ryn3vm
