// The records of the debug-information file: types, functions, structures and
// variable references, each with its reader. The readers know the older layouts
// (versions 3 to 6) and turn them into the same records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/debug_file_interface.h"

namespace fileimage {
class CFileImageAnalyser;
}

namespace debugfile {

// A hostile file could nest types until the stack runs out; no program needs more.
inline constexpr int kMaxTypeDepth = 64;

// The least bytes each record takes, so a count can be judged against the bytes
// left before anything is sized from it.
inline constexpr std::size_t kMinTypeRecordSize = 9;
inline constexpr std::size_t kMinFunctionRecordSize = 7;
inline constexpr std::size_t kMinStructRecordSize = 10;
inline constexpr std::size_t kMinVarSourceRecordSize = 47;

// True when `count` records of at least `recordSize` bytes can still follow.
bool CountFits(std::int32_t count, std::size_t recordSize, const fileimage::CFileImageAnalyser& in);

class CObjectType : public IDebugFileObjType {
public:
    CObjectType() = default;
    CObjectType(std::int32_t code, std::string name, std::vector<CObjectType> elements = {})
        : m_code(code), m_name(std::move(name)), m_elements(std::move(elements))
    {
    }

    int GetTypeCode() const override { return m_code; }
    std::string GetName() const override { return m_name; }
    int GetElementCount() const override { return static_cast<int>(m_elements.size()); }
    const IDebugFileObjType* GetElement(int n) const override;

    // The text a signature shows for the type; "???" where no name is known.
    std::string GetDisplayName() const;

    bool Read(fileimage::CFileImageAnalyser& in, std::int32_t version, int depth = 0);

private:
    std::int32_t m_code = -1;
    std::string m_name;
    std::vector<CObjectType> m_elements;
};

class CFunction : public IDebugFileFunction {
public:
    const char* GetName() override { return m_name.c_str(); }
    const char* GetSignature() override { return m_signature.c_str(); }
    const char* GetText() override { return m_text.c_str(); }
    std::int32_t GetValue() override { return m_value; }

    const std::string& Name() const { return m_name; }
    bool Read(fileimage::CFileImageAnalyser& in, std::int32_t version);

private:
    std::string m_name;
    std::string m_signature;
    std::string m_text;
    std::int32_t m_value = 0;
};

class CStruct : public IDebugFileStruct {
public:
    const char* GetName() override { return m_name.c_str(); }
    const char* GetText() override { return m_text.c_str(); }
    std::int32_t GetValue() override { return m_value; }
    std::int32_t GetMethodCount() override { return static_cast<std::int32_t>(m_methods.size()); }
    IDebugFileFunction* GetMethod(std::int32_t index) override;

    bool Read(fileimage::CFileImageAnalyser& in, std::int32_t version);

private:
    std::string m_name;
    std::string m_text;
    std::int32_t m_value = 0;
    std::vector<CFunction> m_methods;
};

class CVarSource : public IDebugFileVarSource {
public:
    std::int32_t GetKind() override { return m_kind; }
    const IDebugFileObjType* GetType() override { return &m_type; }
    const char* GetName() override { return m_name.c_str(); }
    std::int32_t GetPosition1() override { return m_p1; }
    std::int32_t GetPosition2() override { return m_p2 - 1; }
    std::int32_t GetPosition3() override { return m_p3; }
    std::int32_t GetPosition4() override { return m_p4 - 1; }
    std::int32_t GetIndex() override { return m_index; }
    std::int32_t GetFunctionNumber() override { return m_function; }
    std::int32_t GetIntValue() override { return m_intValue; }
    float GetFloatValue() override { return m_floatValue; }
    const char* GetStringValue() override { return m_stringValue.c_str(); }

    bool Read(fileimage::CFileImageAnalyser& in, std::int32_t version);

private:
    std::int32_t m_kind = 0;
    CObjectType m_type;
    std::string m_name;
    std::int32_t m_index = 0;
    std::int32_t m_p1 = 0;
    std::int32_t m_p2 = 0;
    std::int32_t m_p3 = 0;
    std::int32_t m_p4 = 0;
    std::int32_t m_function = 0;
    std::int32_t m_intValue = 0;
    float m_floatValue = 0.0f;
    std::string m_stringValue;
};

}  // namespace debugfile
