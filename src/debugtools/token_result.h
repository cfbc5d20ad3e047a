// A typed value as the script debugger sees it: read from the paused machine's
// pages or computed by a breakpoint condition. Whatever cannot be computed is the
// empty result, and every operation on an empty result gives the empty result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IVM;
class IVMDebug;
class IVMSetTraceCallback;
class IVMDebugPage;
class IVMDebugQcfFile;
class IDebugFileVarSource;
class IDebugFileObjType;

namespace dpanalysis {

// The debugger's own codes beside the machine's type codes.
namespace resultcode {
inline constexpr int kNone = -1;
inline constexpr int kInt = 2;
inline constexpr int kFloat = 3;
inline constexpr int kString = 4;
inline constexpr int kNull = 35;
inline constexpr int kBool = 48;
inline constexpr int kEnum = 91;
}  // namespace resultcode

// Every read reaches the paused machine through these; each may be missing.
struct SEvalContext {
    IVM* vm = nullptr;
    IVMDebug* debug = nullptr;
    IVMSetTraceCallback* trace = nullptr;
    IVMDebugPage* page = nullptr;
    IVMDebugQcfFile* qcf = nullptr;
    bool paused = false;
};

struct STypeDesc {
    int code = resultcode::kNone;
    std::string name;
    // The element of an array, or the wrapped type of a reference or option; at most one.
    std::vector<STypeDesc> elements;

    // A copy of the type object; element chains deeper than a program could mean are cut.
    static STypeDesc FromObjType(const IDebugFileObjType* type);

    // The type as the debugger tool shows it; a type that asks for an element it
    // lacks shows "???" in the element's place.
    std::string GetTypeName() const;
    int GetSlotCount() const;
};

class CTokenResult {
public:
    static CTokenResult Empty() { return CTokenResult(); }
    static CTokenResult MakeInt(std::int32_t value);
    static CTokenResult MakeFloat(float value);
    static CTokenResult MakeString(std::string value);
    static CTokenResult MakeBool(bool value);
    static CTokenResult MakeNull();

    bool IsBool() const;
    bool IsIntegral() const;
    // The int group only, bools left out.
    bool IsInt() const;
    bool IsFloat() const;
    bool IsString() const;
    bool IsReference() const;

    std::int32_t ToInt() const;
    float ToFloat() const;
    std::string ToString() const;
    // False when there is no answer (a valid reference against an unread one).
    bool CompareReference(const CTokenResult& other, bool& equal) const;

    CTokenResult Add(const CTokenResult& b) const;
    CTokenResult Subtract(const CTokenResult& b) const;
    CTokenResult Multiply(const CTokenResult& b) const;
    CTokenResult Divide(const CTokenResult& b) const;
    CTokenResult Modulus(const CTokenResult& b) const;
    CTokenResult LeftShift(const CTokenResult& b) const;
    CTokenResult RightShift(const CTokenResult& b) const;
    CTokenResult Less(const CTokenResult& b) const;
    CTokenResult LessEqual(const CTokenResult& b) const;
    CTokenResult Greater(const CTokenResult& b) const;
    CTokenResult GreaterEqual(const CTokenResult& b) const;
    CTokenResult Equal(const CTokenResult& b) const;
    CTokenResult NotEqual(const CTokenResult& b) const;
    CTokenResult BitAnd(const CTokenResult& b) const;
    // The exclusive or of "^".
    CTokenResult BitNot(const CTokenResult& b) const;
    CTokenResult BitOr(const CTokenResult& b) const;
    CTokenResult LogicalAnd(const CTokenResult& b) const;
    CTokenResult LogicalOr(const CTokenResult& b) const;
    CTokenResult Plus() const;
    CTokenResult Negate() const;
    CTokenResult LogicalNot() const;
    CTokenResult Complement() const;

    // The variable of that name visible at the paused position: for each frame,
    // innermost first, its function's locals, then the members of the object its
    // method runs on; then the globals.
    bool LookUpVariable(const std::string& variable, const SEvalContext& context);
    // The variable or constant a source reference names: a global, a local or a
    // member of the innermost frame of its function, or a constant's own value.
    bool FromVarSource(IDebugFileVarSource& source, const SEvalContext& context);
    // Reads the value of this result's type held at the slot: members, elements,
    // reference targets and option contents down to depth 4.
    bool ReadSlot(int pageNumber, int slot, const SEvalContext& context, int depth);

    // The line the debugger tool shows for a variable: kind, type, name and value.
    std::string FormatLine() const;
    // Members and elements are shown down to depth `maxDepth`, "{...}" below that.
    std::string FormatValue(int maxDepth, int depth) const;

    int kind = 0;
    STypeDesc type;
    std::string name;
    std::int32_t page = -1;
    std::int32_t index = -1;
    std::int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
    std::vector<CTokenResult> children;
    bool valid = false;
};

}  // namespace dpanalysis
