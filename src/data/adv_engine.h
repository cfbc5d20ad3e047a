// The scenario engine: holds the current scenario function, finds functions by
// name in the scenario archive and, in development mode, in scenario text.
#pragma once

#include <cstdint>
#include <string>

#include "base/interface_ptr.h"
#include "data/qpa_factory.h"
#include "data/scenario_function.h"

class IDebugFile;

namespace advengine {

class CADVEngine {
public:
    CADVEngine() = default;
    CADVEngine(const CADVEngine&) = delete;
    CADVEngine& operator=(const CADVEngine&) = delete;
    ~CADVEngine();

    // Replaces the global object by a fresh one; always true.
    static bool Create();
    static void Destroy();
    // Borrowed; null before Create.
    static CADVEngine* Get();

    // Takes the development mode and the archive factory from the main system
    // and opens the scenario archive; false without a factory or start-up settings.
    bool Init();

    // Each clears the current function first.
    bool Load(const std::string& name);
    // True outside development mode, where nothing is loaded.
    bool LoadFromFile(const std::string& path, const std::string& name);

    // A present argument that does not convert fails; an omitted, missing or
    // unresolved one falls back to the called function's declared default.
    bool GetArgumentInt(std::int32_t& out, std::int32_t line, std::int32_t argument);
    bool GetArgumentFloat(float& out, std::int32_t line, std::int32_t argument);
    bool GetArgumentBool(bool& out, std::int32_t line, std::int32_t argument);
    bool GetArgumentString(std::string& out, std::int32_t line, std::int32_t argument);
    // The called function's parameter types, one octal digit each (1 int,
    // 2 float, 3 bool, 4 string, 0 other); 0 when there is no such function.
    std::int32_t GetParameterCode(std::int32_t line);

    CFunctionSyntax& GetFunction() { return m_function; }
    bool IsDevelopmentMode() const { return m_developmentMode; }

private:
    bool SearchFolder(const std::string& folder, const std::string& name, bool& result);
    bool ParseFound(const std::string& name);
    bool ReadFromArchive(const std::string& name);
    // Whether line's argument is there to be converted, rather than defaulted.
    bool HasArgument(std::int32_t line, std::int32_t argument);

    common::CInterfacePtr<IQPAFactory> m_factory;
    bool m_developmentMode = false;
    IDebugFile* m_debug = nullptr;
    CFunctionSyntax m_function;
};

}  // namespace advengine
