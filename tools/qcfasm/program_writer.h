// Writes compiled program files from descriptors built in code: the assembler's
// back end, and the way tests make programs, broken ones included.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vm/obj_type.h"
#include "vm/opcodes.h"
#include "vm/program_image.h"

namespace fileimage {
class CFileImageMaker;
}

namespace qcfasm {

struct LibraryFunction {
    std::string name;
    ryn3vm::CObjType returnType;
    // Argument names are written for the file's sake; the loader drops them.
    std::vector<std::pair<std::string, ryn3vm::CObjType>> arguments;
};

struct Library {
    std::string name;
    std::vector<LibraryFunction> functions;
};

struct SwitchCase {
    std::int32_t value = 0;
    std::int32_t address = 0;
};

struct Switch {
    std::int32_t caseType = ryn3vm::kIntSwitch;
    std::int32_t defaultAddress = -1;
    // In file order; a repeated value is written as it stands.
    std::vector<SwitchCase> cases;
};

// The engine's own version of the format.
inline constexpr std::uint32_t kProgramFormatVersion = 14;

class CProgramWriter {
public:
    // Code. Emit answers the offset of the instruction's opcode.
    std::uint32_t GetCodeSize() const { return static_cast<std::uint32_t>(code.size()); }
    std::uint32_t Emit(ryn3vm::Opcode opcode, std::initializer_list<std::int32_t> operands = {});
    std::uint32_t Emit(ryn3vm::Opcode opcode, const std::vector<std::int32_t>& operands);
    void EmitShort(std::uint16_t value);
    void EmitInt(std::int32_t value);
    void PatchInt(std::uint32_t offset, std::int32_t value);

    // Tables; each Add answers the new entry's number.
    int AddFunction(ryn3vm::FunctionDesc function);
    int AddDelegate(ryn3vm::FunctionDesc delegate);
    int AddStruct(ryn3vm::StructDesc desc);
    int AddGlobal(ryn3vm::GlobalDesc global);
    int AddLibrary(const std::string& name);
    int AddLibraryFunction(int library, LibraryFunction function);
    int AddSwitch(Switch table);
    int AddString(const std::string& text);
    int AddMessage(const std::string& text);
    int AddEnum(const std::string& name);
    int AddGroup(const std::string& name);

    // The three program functions the engine calls, each with a body that only
    // returns (the speed rate returns 1.0): message(int, int, string),
    // message::detail::GetMessageSpeedRate() and
    // message::detail::GetReadMessageTextColor(ref int, ref int, ref int).
    void AddEngineCallbacks();

    // The unpacked body: every chunk whose table is not empty, MAIN always.
    std::vector<std::uint8_t> BuildBody() const;
    // The whole file.
    std::vector<std::uint8_t> Build() const;

    std::vector<std::uint8_t> code;
    // Plain text; scrambled when written.
    std::vector<std::string> messages;
    std::vector<std::string> strings;
    std::vector<ryn3vm::FunctionDesc> functions;
    std::vector<ryn3vm::FunctionDesc> delegates;
    std::vector<ryn3vm::StructDesc> structs;
    std::vector<std::string> enums;
    std::vector<std::string> groups;
    std::vector<ryn3vm::GlobalDesc> globals;
    std::vector<Library> libraries;
    std::vector<Switch> switches;
    std::int32_t mainFunction = -1;
    std::optional<std::uint32_t> gameVersion;
    std::optional<std::uint32_t> formatVersion = kProgramFormatVersion;
};

// Packs a body into the container: signature, header words, sizes, zlib stream.
std::vector<std::uint8_t> PackProgram(const std::vector<std::uint8_t>& body);

// Record writers, for tests that put together bodies of their own.
void WriteTypeRecord(fileimage::CFileImageMaker& out, const ryn3vm::CObjType& type);
void WriteVariableRecord(fileimage::CFileImageMaker& out, const ryn3vm::VariableDesc& variable);
void WriteFunctionRecord(fileimage::CFileImageMaker& out, const ryn3vm::FunctionDesc& function);

// The reference argument types that take a second, void slot.
bool TakesVoidSlot(const ryn3vm::CObjType& type);
// Appends an argument to a function, with its void slot when it needs one.
void AddArgument(ryn3vm::FunctionDesc& function, ryn3vm::VariableDesc argument);
void AddLocal(ryn3vm::FunctionDesc& function, ryn3vm::VariableDesc local);
ryn3vm::VariableDesc MakeVariable(const std::string& name, const ryn3vm::CObjType& type);

}  // namespace qcfasm
