/*
 * Collects the parts of a program in memory and serialises them into a compiled program file.
 * Callers emit instructions into the code buffer and add table entries, and each Add call returns
 * the index by which the entry is referred to. BuildBody then writes the tables as tagged
 * sections, and PackProgram compresses that body and puts the file header before it. Since
 * references are plain positions, entries must not be removed or reordered once an index has been
 * handed out.
 */
#include "qcfasm/program_writer.h"

#include <cstring>

#include "base/file_image.h"
#include "base/zlib_compressor.h"
#include "qcfasm/write_count.h"
#include "vm/message_scramble.h"
#include "vm/type_codes.h"

namespace qcfasm {

namespace {

using ryn3vm::CObjType;
namespace typecode = ryn3vm::typecode;

// Takes exactly four characters, so the tag passed in must be at least that long.
void WriteTag(fileimage::CFileImageMaker& out, const char* tag)
{
    out.WriteText(std::string_view(tag, 4));
}

// Stores no indices: a name's position in the list is its number.
void WriteNameList(fileimage::CFileImageMaker& out, const char* tag, const std::vector<std::string>& names)
{
    WriteTag(out, tag);
    WriteCount(out, names.size());
    for (const std::string& name : names) {
        out.WriteString(name);
    }
}

// Shaped like a function record but without address, nested flag and check value, since a delegate
// describes a call and has no code.
void WriteDelegateRecord(fileimage::CFileImageMaker& out, const ryn3vm::FunctionDesc& delegate)
{
    out.WriteString(delegate.name);
    WriteTypeRecord(out, delegate.returnType);
    out.WriteInt(static_cast<std::int32_t>(delegate.argumentSlotCount));
    WriteCount(out, delegate.variables.size());
    for (const ryn3vm::VariableDesc& variable : delegate.variables) {
        WriteVariableRecord(out, variable);
    }
}

// Members use the same variable record as arguments and locals. Methods are not listed here; they
// are ordinary functions whose names begin with the structure's name and "@".
void WriteStructRecord(fileimage::CFileImageMaker& out, const ryn3vm::StructDesc& desc)
{
    out.WriteString(desc.name);
    WriteCount(out, desc.interfacePairs.size());
    for (const auto& [first, second] : desc.interfacePairs) {
        out.WriteInt(first);
        out.WriteInt(second);
    }
    out.WriteInt(desc.constructor);
    out.WriteInt(desc.destructor);
    WriteCount(out, desc.members.size());
    for (const ryn3vm::VariableDesc& member : desc.members) {
        WriteVariableRecord(out, member);
    }
}

// Library arguments are only a name and a type, with no defaults and no slot count, so a reference
// argument has a single entry here, unlike in AddArgument.
void WriteLibraryRecord(fileimage::CFileImageMaker& out, const Library& library)
{
    out.WriteString(library.name);
    WriteCount(out, library.functions.size());
    for (const LibraryFunction& function : library.functions) {
        out.WriteString(function.name);
        WriteTypeRecord(out, function.returnType);
        WriteCount(out, function.arguments.size());
        for (const auto& [name, type] : function.arguments) {
            out.WriteString(name);
            WriteTypeRecord(out, type);
        }
    }
}

}  // namespace

// Writes the tree depth first. An array of int is the array's code and index, a count of 1, then
// the int's code and index with a count of 0.
void WriteTypeRecord(fileimage::CFileImageMaker& out, const CObjType& type)
{
    out.WriteInt(type.GetCode());
    out.WriteInt(type.GetIndex());
    WriteCount(out, type.GetElements().size());
    for (const CObjType& element : type.GetElements()) {
        WriteTypeRecord(out, element);
    }
}

// The flag is written in both cases and the default only after a 1. A reader needs the type to
// know the width of what follows, so the type has to come before the flag.
void WriteVariableRecord(fileimage::CFileImageMaker& out, const ryn3vm::VariableDesc& variable)
{
    out.WriteString(variable.name);
    out.WriteString(variable.secondName);
    WriteTypeRecord(out, variable.type);
    out.WriteInt(variable.hasDefault ? 1 : 0);
    if (!variable.hasDefault) {
        return;
    }
    // The type code selects which of the three default fields is stored, so setting defaultInt on
    // a float variable has no effect.
    switch (variable.type.GetCode()) {
        case typecode::kInt:
        case typecode::kBool:
        case typecode::kEnum:
            out.WriteInt(variable.defaultInt);
            break;
        case typecode::kFloat:
            out.WriteFloat(variable.defaultFloat);
            break;
        case typecode::kString:
            out.WriteString(variable.defaultString);
            break;
        default:
            break;
    }
}

// The number of variables is taken from the list itself and not from variableCount, so it agrees
// with the records that follow. Those records come last, after the nested flag and the check
// value.
void WriteFunctionRecord(fileimage::CFileImageMaker& out, const ryn3vm::FunctionDesc& function)
{
    out.WriteInt(static_cast<std::int32_t>(function.address));
    out.WriteString(function.name);
    WriteTypeRecord(out, function.returnType);
    out.WriteInt(static_cast<std::int32_t>(function.argumentSlotCount));
    WriteCount(out, function.variables.size());
    out.WriteInt(function.nested ? 1 : 0);
    out.WriteInt(static_cast<std::int32_t>(function.checkValue));
    for (const ryn3vm::VariableDesc& variable : function.variables) {
        WriteVariableRecord(out, variable);
    }
}

// The other fields, such as the default value and the second name, keep their initial state.
ryn3vm::VariableDesc MakeVariable(const std::string& name, const CObjType& type)
{
    ryn3vm::VariableDesc variable;
    variable.name = name;
    variable.type = type;
    return variable;
}

// Adds one slot, or two for a type that IsSlotReferenceType accepts; the second is an unnamed void
// variable. Such an argument followed by an int gives argumentSlotCount 3 for two arguments. Add
// all arguments before the first local, because the arguments are taken to be the first
// argumentSlotCount variables.
void AddArgument(ryn3vm::FunctionDesc& function, ryn3vm::VariableDesc argument)
{
    // Read before the move below, after which the argument's type can no longer be relied on.
    const bool voidSlot = ryn3vm::IsSlotReferenceType(argument.type.GetCode());
    function.variables.push_back(std::move(argument));
    ++function.argumentSlotCount;
    if (voidSlot) {
        function.variables.push_back(MakeVariable("", CObjType(typecode::kVoid)));
        ++function.argumentSlotCount;
    }
    function.variableCount = static_cast<std::uint32_t>(function.variables.size());
}

// Leaves argumentSlotCount alone, which is what sets a local apart from an argument.
void AddLocal(ryn3vm::FunctionDesc& function, ryn3vm::VariableDesc local)
{
    function.variables.push_back(std::move(local));
    function.variableCount = static_cast<std::uint32_t>(function.variables.size());
}

std::uint32_t CProgramWriter::Emit(ryn3vm::Opcode opcode, std::initializer_list<std::int32_t> operands)
{
    return Emit(opcode, std::vector<std::int32_t>(operands));
}

// An instruction is a 2-byte opcode followed by 4 bytes per operand. The result is the offset of
// the opcode, so a caller that wants to patch the first operand later passes that offset plus 2 to
// PatchInt. With one operand at offset 10, the operand is at 12 and the next instruction at 16.
std::uint32_t CProgramWriter::Emit(ryn3vm::Opcode opcode, const std::vector<std::int32_t>& operands)
{
    const std::uint32_t offset = GetCodeSize();
    EmitShort(static_cast<std::uint16_t>(opcode));
    for (std::int32_t operand : operands) {
        EmitInt(operand);
    }
    return offset;
}

// Low byte first: 0x1234 is stored as 34 12.
void CProgramWriter::EmitShort(std::uint16_t value)
{
    code.push_back(static_cast<std::uint8_t>(value));
    code.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Makes room and lets PatchInt fill it, so emitted and patched values share one byte order.
void CProgramWriter::EmitInt(std::int32_t value)
{
    code.resize(code.size() + 4);
    PatchInt(static_cast<std::uint32_t>(code.size() - 4), value);
}

// Overwrites four existing bytes, low byte first; -1 becomes four FF bytes. The checked at()
// throws if the offset lies past the end of the code, so a value must have been emitted there
// first.
void CProgramWriter::PatchInt(std::uint32_t offset, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        code.at(offset + i) = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

// Overwrites any number the caller set, so a function's number is its position in the table. The
// variable count is brought up to date here as well, which covers descriptions filled without
// AddArgument or AddLocal.
int CProgramWriter::AddFunction(ryn3vm::FunctionDesc function)
{
    function.number = static_cast<std::int32_t>(functions.size());
    function.variableCount = static_cast<std::uint32_t>(function.variables.size());
    functions.push_back(std::move(function));
    return functions.back().number;
}

// Delegates are numbered from 0 in their own table, so a delegate and a function can have the same
// number.
int CProgramWriter::AddDelegate(ryn3vm::FunctionDesc delegate)
{
    delegate.number = static_cast<std::int32_t>(delegates.size());
    delegate.variableCount = static_cast<std::uint32_t>(delegate.variables.size());
    delegates.push_back(std::move(delegate));
    return delegates.back().number;
}

// The index is what a structure type carries, and the debug information looks the name up by it.
int CProgramWriter::AddStruct(ryn3vm::StructDesc desc)
{
    structs.push_back(std::move(desc));
    return static_cast<int>(structs.size() - 1);
}

int CProgramWriter::AddGlobal(ryn3vm::GlobalDesc global)
{
    globals.push_back(std::move(global));
    return static_cast<int>(globals.size() - 1);
}

int CProgramWriter::AddLibrary(const std::string& name)
{
    libraries.push_back({name, {}});
    return static_cast<int>(libraries.size() - 1);
}

// The library index must come from AddLibrary, as at() throws for one that is out of range.
// Function indices start again from 0 in each library.
int CProgramWriter::AddLibraryFunction(int library, LibraryFunction function)
{
    auto& list = libraries.at(library).functions;
    list.push_back(std::move(function));
    return static_cast<int>(list.size() - 1);
}

int CProgramWriter::AddSwitch(Switch table)
{
    switches.push_back(std::move(table));
    return static_cast<int>(switches.size() - 1);
}

// Equal texts are not merged: adding the same string twice gives two indices.
int CProgramWriter::AddString(const std::string& text)
{
    strings.push_back(text);
    return static_cast<int>(strings.size() - 1);
}

// Kept as plain text here; BuildBody scrambles the bytes as it writes them.
int CProgramWriter::AddMessage(const std::string& text)
{
    messages.push_back(text);
    return static_cast<int>(messages.size() - 1);
}

int CProgramWriter::AddEnum(const std::string& name)
{
    enums.push_back(name);
    return static_cast<int>(enums.size() - 1);
}

int CProgramWriter::AddGroup(const std::string& name)
{
    groups.push_back(name);
    return static_cast<int>(groups.size() - 1);
}

// Appends three small functions, code and table entry together, at the current end of the program.
// Calling it twice would add them twice.
void CProgramWriter::AddEngineCallbacks()
{
    const auto addFunction = [this](ryn3vm::FunctionDesc function, bool returnsRate) {
        // Taken before AddFunction assigns the same value, since the start and end instructions
        // need it as an operand. No other function may be added in between, or the two would
        // differ.
        const int number = static_cast<int>(functions.size());
        Emit(ryn3vm::Opcode::FunctionStart, {number});
        // The address points behind the FunctionStart instruction, to the first instruction of the
        // body. If FunctionStart is at offset 0, its opcode and operand take 6 bytes and the
        // address is 6.
        function.address = GetCodeSize();
        if (returnsRate) {
            float rate = 1.0f;
            std::int32_t bits = 0;
            // Push takes an integer operand, so the float goes in by its bit pattern: 1.0f becomes
            // 0x3F800000. A cast would push the integer 1 instead.
            std::memcpy(&bits, &rate, sizeof bits);
            Emit(ryn3vm::Opcode::Push, {bits});
        }
        Emit(ryn3vm::Opcode::Return);
        Emit(ryn3vm::Opcode::FunctionEnd, {number});
        AddFunction(std::move(function));
    };

    ryn3vm::FunctionDesc message;
    message.name = "message";
    message.returnType = CObjType(typecode::kVoid);
    AddArgument(message, MakeVariable("number", CObjType(typecode::kInt)));
    AddArgument(message, MakeVariable("count", CObjType(typecode::kInt)));
    AddArgument(message, MakeVariable("text", CObjType(typecode::kString)));
    addFunction(std::move(message), false);

    ryn3vm::FunctionDesc speed;
    speed.name = "message::detail::GetMessageSpeedRate";
    speed.returnType = CObjType(typecode::kFloat);
    addFunction(std::move(speed), true);

    // The body is a bare return, so the three references are accepted and nothing is written
    // through them.
    ryn3vm::FunctionDesc colour;
    colour.name = "message::detail::GetReadMessageTextColor";
    colour.returnType = CObjType(typecode::kVoid);
    for (const char* name : {"red", "green", "blue"}) {
        AddArgument(colour, MakeVariable(name, CObjType(typecode::kRefInt)));
    }
    addFunction(std::move(colour), false);
}

// Writes the sections in a fixed order and leaves out those with nothing in them; MAIN alone is
// written in all cases. The object is not changed, so more can be added and the body built again.
std::vector<std::uint8_t> CProgramWriter::BuildBody() const
{
    fileimage::CFileImageMaker out;
    if (formatVersion) {
        WriteTag(out, "VERS");
        out.WriteInt(static_cast<std::int32_t>(*formatVersion));
    }
    if (gameVersion) {
        WriteTag(out, "GVER");
        out.WriteInt(static_cast<std::int32_t>(*gameVersion));
    }
    if (!code.empty()) {
        WriteTag(out, "CODE");
        WriteCount(out, code.size());
        out.WriteBytes(code.data(), static_cast<std::int32_t>(code.size()));
    }
    if (!messages.empty()) {
        WriteTag(out, "MSG1");
        WriteCount(out, messages.size());
        // A zero integer stands between the count and the messages, which the other string tables
        // do not have.
        out.WriteInt(0);
        for (const std::string& message : messages) {
            WriteCount(out, message.size());
            // The scrambling depends on the byte's position, which restarts at 0 for each message,
            // so a message can be decoded without the ones before it.
            for (std::size_t i = 0; i < message.size(); ++i) {
                out.WriteChar(static_cast<std::int8_t>(
                    ryn3vm::ScrambleMessageByte(static_cast<std::uint8_t>(message[i]), i)));
            }
        }
    }
    if (!strings.empty()) {
        WriteNameList(out, "STR0", strings);
    }
    if (!functions.empty()) {
        WriteTag(out, "FUNC");
        WriteCount(out, functions.size());
        for (const ryn3vm::FunctionDesc& function : functions) {
            WriteFunctionRecord(out, function);
        }
    }
    if (!delegates.empty()) {
        WriteTag(out, "DELG");
        // Here the zero comes before the count, where FUNC has the count directly after its tag.
        out.WriteInt(0);
        WriteCount(out, delegates.size());
        for (const ryn3vm::FunctionDesc& delegate : delegates) {
            WriteDelegateRecord(out, delegate);
        }
    }
    if (!structs.empty()) {
        WriteTag(out, "STRT");
        WriteCount(out, structs.size());
        for (const ryn3vm::StructDesc& desc : structs) {
            WriteStructRecord(out, desc);
        }
    }
    if (!enums.empty()) {
        WriteNameList(out, "ENUM", enums);
    }
    if (!groups.empty()) {
        WriteNameList(out, "OBJG", groups);
    }
    // Globals have their own record, with a group number in place of the default value of a
    // variable record.
    if (!globals.empty()) {
        WriteTag(out, "GLOB");
        WriteCount(out, globals.size());
        for (const ryn3vm::GlobalDesc& global : globals) {
            out.WriteString(global.name);
            out.WriteString(global.secondName);
            WriteTypeRecord(out, global.type);
            out.WriteInt(global.group);
        }
    }
    if (!libraries.empty()) {
        WriteTag(out, "HLL0");
        WriteCount(out, libraries.size());
        for (const Library& library : libraries) {
            WriteLibraryRecord(out, library);
        }
    }
    if (!switches.empty()) {
        WriteTag(out, "SWI0");
        WriteCount(out, switches.size());
        // The case type is stored once for the table, and each case is an integer value with its
        // jump address. Addresses are written as they stand, so they must be filled in before this
        // runs.
        for (const Switch& table : switches) {
            out.WriteInt(table.caseType);
            out.WriteInt(table.defaultAddress);
            WriteCount(out, table.cases.size());
            for (const SwitchCase& entry : table.cases) {
                out.WriteInt(entry.value);
                out.WriteInt(entry.address);
            }
        }
    }
    WriteTag(out, "MAIN");
    out.WriteInt(mainFunction);
    return std::move(out.bytes);
}

// An empty result means that no compressor could be made or that compression failed. Otherwise the
// header holds a tag, a zero integer and the two sizes, followed by the packed bytes.
std::vector<std::uint8_t> PackProgram(const std::vector<std::uint8_t>& body)
{
    common::CInterfacePtr<ICompressor> compressor =
        grendo::CreateZlibCompressor(static_cast<std::int32_t>(grendo::ECompressorKind::Default));
    common::CInterfacePtr<IMemory> packed;
    if (compressor) {
        packed = compressor->Compress(body.data(), static_cast<std::int32_t>(body.size()));
    }
    if (!packed) {
        return {};
    }
    fileimage::CFileImageMaker out;
    out.WriteText("QC2");
    // Fills the three-letter tag up to four bytes.
    out.WriteChar(0);
    out.WriteInt(0);
    // Unpacked size first, then packed size; PackDebugInfo has them the other way round.
    WriteCount(out, body.size());
    WriteCount(out, static_cast<std::size_t>(packed->GetSize()));
    out.WriteBytes(packed->GetData(), packed->GetSize());
    return std::move(out.bytes);
}

// Passes on the empty result of a failed compression, so a caller can test for that.
std::vector<std::uint8_t> CProgramWriter::Build() const
{
    return PackProgram(BuildBody());
}

}  // namespace qcfasm
