/*
 * Finds one scenario function by name, holds it in m_function and answers questions about its
 * lines and arguments. Init must run before Load, since it picks the mode and opens the scenario
 * archive. Load takes compiled code from the archive or, in development mode, also source texts
 * from several folders, which ParseFound parses and reports on. The argument getters then read the
 * loaded function, with the VM's defaults for arguments left out. The engine object lives in
 * g_engine behind Create, Get and Destroy.
 */
#include "data/adv_engine.h"

#include <memory>

#include "base/debug_output.h"
#include "base/ex_reader.h"
#include "base/file.h"
#include "base/main_system_services.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "data/adv_components.h"
#include "data/adv_editor.h"
#include "data/debug_file_interface.h"
#include "data/main_ex_file.h"
#include "platform/host_fs.h"
#include "vm/engine_callbacks.h"
#include "vm/obj_type.h"

namespace advengine {

namespace {

constexpr char kScenarioArchiveSuffix[] = "SF.qpa";
constexpr auto& kScenarioFoldersKey = "Ｅ＿シナリオファイル"_sj;
constexpr char kDebugScenarioFolder[] = "SF";

std::unique_ptr<CADVEngine> g_engine;

template <class T>
T* Query(const common::InterfaceId& id)
{
    return static_cast<T*>(common::QueryProvidedInterface(id));
}

std::string DebugSubFolder(bool first)
{
    filesystem::CFilePath path;
    if (first) {
        path.SetDebugFirstFolder();
    } else {
        path.SetDebugLastFolder();
    }
    path.AddSeparator();
    return path.path + kDebugScenarioFolder;
}

}  // namespace

CADVEngine::~CADVEngine()
{
    m_function.Clear();
}

bool CADVEngine::Create()
{
    // The old engine is gone before the new one is built, so the two never overlap; pointers from
    // an earlier Get die with it.
    g_engine.reset();
    g_engine = std::make_unique<CADVEngine>();
    return true;
}

void CADVEngine::Destroy()
{
    g_engine.reset();
}

CADVEngine* CADVEngine::Get()
{
    return g_engine.get();
}

bool CADVEngine::Init()
{
    m_function.Clear();
    // Every main system carries its start-up settings, so their absence stands
    // for the absence of the main system.
    auto* settings = Query<IRyn0Ini2>(IID_IRyn0Ini2);
    if (settings != nullptr) {
        auto* mode = Query<IDebugMode>(IID_IDebugMode);
        m_developmentMode = mode != nullptr && mode->IsDebugMode();
        if (m_developmentMode && m_debug == nullptr) {
            m_debug = Query<IDebugFile>(IID_IDebugFile);
        }
    } else {
        common::DebugOutput("【ADVEngine】IMainSystemの取得に失敗しました"_sj);
        common::DebugOutput("\n");
        m_developmentMode = false;
    }
    m_factory.Reset();
    m_factory = qpafactory::GetFactory();
    if (!m_factory || settings == nullptr) {
        return false;
    }
    const char* codeName = settings->GetCodeName();
    // A code name "abc.exe" gives "abcSF.qpa"; a null one gives just "SF.qpa".
    const std::string path =
        common::RemoveExtension(codeName != nullptr ? codeName : "") + kScenarioArchiveSuffix;
    // A missing archive is no failure: Init still succeeds, and development mode can work from
    // texts alone.
    if (filesystem::GameFileExists(path)) {
        // A broken archive is reported by the set; the scenario archive then stays empty.
        m_factory->Load(qpafactory::kArchiveScenario, path.c_str());
    }
    return true;
}

bool CADVEngine::ParseFound(const std::string& name)
{
    CToken errorToken;
    std::string errorText;
    if (m_function.Parse(errorToken, errorText)) {
        return true;
    }
    std::string message =
        common::Format("【ＡＤＶエンジン】\n%s\n"_sj, platform::ShownHostPath(m_function.GetSourcePath()));
    message += common::Format("関数[%s]の解析に失敗しました。\n"_sj, name.c_str());
    message += common::Format("----------\n%s\n----------\n", errorText.c_str());
    message += "ダイアログを閉じると解析失敗箇所を開きます。"_sj;
    // The message says that closing it opens the failing place, so the editor must come second.
    usernotice::ShowMessage(message);
    OpenEditor(m_function.GetSourcePath(), errorToken.line, errorToken.column);
    return false;
}

// The return value says whether a text with the function was found, result whether it parsed. A
// found text ends the search even when it fails to parse, so its error is not hidden by another
// copy further on.
bool CADVEngine::SearchFolder(const std::string& folder, const std::string& name, bool& result)
{
    for (const std::string& file : filesystem::FindFilesRecursive(folder)) {
        m_function.Clear();
        if (m_function.LoadText(file, name)) {
            result = ParseFound(name);
            return true;
        }
    }
    return false;
}

bool CADVEngine::ReadFromArchive(const std::string& name)
{
    common::CInterfacePtr<IQPAFactory> factory = m_factory;
    if (!factory) {
        return false;
    }
    common::CInterfacePtr<IMemory> bytes = factory->Get(qpafactory::kArchiveScenario)->Read(name.c_str());
    if (!bytes) {
        return false;
    }
    fileimage::CFileImageBitAnalyser bits(bytes->GetData(), static_cast<std::size_t>(bytes->GetSize()));
    if (!m_function.ReadCompiled(bits)) {
        common::DebugOutputLine("【ADVEngine】「"_sj + name + "」の読み込みに失敗しました。"_sj);
        return false;
    }
    return true;
}

// Outside development mode the archive is the only source. In development mode the order is the
// first debug folder, the archive, the folders listed in the definition file, then the last debug
// folder. A text that fails to parse stops the search with false; an unreadable archive entry does
// not.
bool CADVEngine::Load(const std::string& name)
{
    m_function.Clear();
    bool result = false;
    if (m_developmentMode && SearchFolder(DebugSubFolder(true), name, result)) {
        return result;
    }
    if (ReadFromArchive(name)) {
        return true;
    }
    if (m_developmentMode) {
        const auto list = MainEXFile::GetReaderList();
        auto* tree = list ? dynamic_cast<IEXTreeReader*>(list.Get()) : nullptr;
        const common::CEXArrayReader folders(tree != nullptr ? tree->GetArray(kScenarioFoldersKey) : nullptr);
        filesystem::CFilePath base(filesystem::GetBaseFolder());
        base.RemoveSeparator();
        for (std::int32_t i = 0; i < folders.GetSize(); ++i) {
            // Base "C:\game" and entry "text" give "C:\game\text"; the separator removed above
            // would otherwise be doubled.
            if (SearchFolder(base.path + "\\" + folders.GetString(i, ""), name, result)) {
                return result;
            }
        }
        if (SearchFolder(DebugSubFolder(false), name, result)) {
            return result;
        }
    }
    // A failed archive read may have left part of a function behind.
    m_function.Clear();
    common::DebugOutput("【ADVEngine】「"_sj + name + "」が見つかりませんでした"_sj);
    common::DebugOutput("\n");
    return false;
}

bool CADVEngine::LoadFromFile(const std::string& path, const std::string& name)
{
    m_function.Clear();
    // Nothing is loaded outside development mode, yet the result is true, so true alone does not
    // mean that m_function holds anything.
    if (!m_developmentMode) {
        return true;
    }
    if (m_function.LoadText(path, name)) {
        return ParseFound(name);
    }
    common::DebugOutputLine("【ADVEngine】「"_sj + platform::ShownHostPath(path) + ":" + name +
                            "」が見つかりませんでした"_sj);
    return false;
}

bool CADVEngine::HasArgument(std::int32_t line, std::int32_t argument)
{
    // The range test comes first so that GetArgumentKind is not asked about a line that does not
    // exist.
    return line >= 0 && line < m_function.GetLineCount() &&
           m_function.GetArgumentKind(line, argument, m_debug) != kValueOmitted;
}

bool CADVEngine::GetArgumentInt(std::int32_t& out, std::int32_t line, std::int32_t argument)
{
    // An argument left out in the scenario takes the default of the function called on that line;
    // the other getters choose the same way.
    if (HasArgument(line, argument)) {
        return m_function.GetArgumentInt(out, line, argument, m_debug);
    }
    return ryn3vm::GetArgumentDefaultInt(m_function.GetCalledName(line), argument, out);
}

bool CADVEngine::GetArgumentFloat(float& out, std::int32_t line, std::int32_t argument)
{
    if (HasArgument(line, argument)) {
        return m_function.GetArgumentFloat(out, line, argument, m_debug);
    }
    return ryn3vm::GetArgumentDefaultFloat(m_function.GetCalledName(line), argument, out);
}

bool CADVEngine::GetArgumentBool(bool& out, std::int32_t line, std::int32_t argument)
{
    if (HasArgument(line, argument)) {
        return m_function.GetArgumentBool(out, line, argument, m_debug);
    }
    return ryn3vm::GetArgumentDefaultBool(m_function.GetCalledName(line), argument, out);
}

bool CADVEngine::GetArgumentString(std::string& out, std::int32_t line, std::int32_t argument)
{
    if (HasArgument(line, argument)) {
        return m_function.GetArgumentString(out, line, argument, m_debug);
    }
    return ryn3vm::GetArgumentDefaultString(m_function.GetCalledName(line), argument, out);
}

// Packs the parameter types into octal digits, first parameter highest: int 1, float 2, bool 3,
// string 4. For (int, string, bool) that is 1*64 + 4*8 + 3 = 99. An unknown function and one
// without parameters both give 0.
std::int32_t CADVEngine::GetParameterCode(std::int32_t line)
{
    std::vector<int> types;
    if (!ryn3vm::GetFunctionArgumentTypes(m_function.GetCalledName(line), types)) {
        return 0;
    }
    std::uint32_t code = 0;
    for (int type : types) {
        std::uint32_t digit = 0;
        switch (type) {
            case ryn3vm::typecode::kInt:
                digit = 1;
                break;
            case ryn3vm::typecode::kFloat:
                digit = 2;
                break;
            case ryn3vm::typecode::kBool:
                digit = 3;
                break;
            case ryn3vm::typecode::kString:
                digit = 4;
                break;
            // Another type adds 0 but keeps its place: int, other, int gives 65.
            default:
                break;
        }
        // Ten parameters fill 30 bits; unsigned arithmetic makes longer lists wrap instead of
        // overflowing.
        code = code * 8 + digit;
    }
    return static_cast<std::int32_t>(code);
}

bool CreateADVEngine()
{
    return CADVEngine::Create();
}

void ReleaseADVEngine()
{
    CADVEngine::Destroy();
}

bool InitADVEngine()
{
    CADVEngine* engine = CADVEngine::Get();
    return engine != nullptr && engine->Init();
}

}  // namespace advengine
