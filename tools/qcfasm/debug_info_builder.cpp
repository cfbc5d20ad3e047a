/*
 * Turns the state left by a finished assembly run into the DebugInfo tree that BuildDebugInfo
 * later serialises. MakeDebugInfo drives it: it starts from the assembler's constants, adds the
 * main source with the globals, then the included sources, then functions and structures. Type
 * names come from CTypeNamer, which resolves the index inside a type against name tables copied
 * from the CProgramWriter. Functions are reduced to a readable signature by MakeFunction, and
 * structure methods are found by name prefix alone.
 */
#include "qcfasm/debug_info_builder.h"

#include "base/sjis.h"

namespace qcfasm {

namespace {

using ryn3vm::CObjType;
namespace tc = ryn3vm::typecode;

// A negative index or one past the end gives an empty string, which Text() takes as the sign that
// a type has no name.
std::string TableName(const std::vector<std::string>& names, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < names.size()
               ? names[static_cast<std::size_t>(index)]
               : std::string();
}

// Copies the names once, in the constructor, so it must be built after the writer holds its last
// structure, delegate and enum; later additions would come out unnamed. Table positions equal the
// indices returned by AddStruct, AddDelegate and AddEnum.
class CTypeNamer {
public:
    explicit CTypeNamer(const CProgramWriter& writer)
    {
        for (const ryn3vm::StructDesc& desc : writer.structs) {
            m_structs.push_back(desc.name);
        }
        for (const ryn3vm::FunctionDesc& desc : writer.delegates) {
            m_delegates.push_back(desc.name);
        }
        m_enums = writer.enums;
    }

    // The type code decides which table the index refers to: index 2 is the third structure for a
    // structure code but the third enum for an enum code. Other codes have no table and give an
    // empty name.
    std::string Name(const CObjType& type) const
    {
        switch (type.GetCode()) {
            case tc::kStruct:
            case tc::kRefStruct:
            case tc::kRefStructValue:
            case tc::kGenericRefStruct:
                return TableName(m_structs, type.GetIndex());
            case tc::kDelegate:
            case tc::kRefDelegate:
                return TableName(m_delegates, type.GetIndex());
            case tc::kEnum:
            case tc::kRefEnum:
                return TableName(m_enums, type.GetIndex());
            default:
                return {};
        }
    }

    // Recurses through the element types, so an array of structures keeps the structure's name one
    // level down. The dimensions field stays 0, as it is written only for versions below 6.
    DebugType Convert(const CObjType& type) const
    {
        DebugType out;
        out.code = type.GetCode();
        out.name = Name(type);
        for (const CObjType& element : type.GetElements()) {
            out.elements.push_back(Convert(element));
        }
        return out;
    }

    std::string Text(const CObjType& type) const
    {
        // The element text is built before the switch, though only the two array cases use it. An
        // array of arrays of int becomes "array<array<int>>", and an array without an element type
        // becomes "array<?>".
        const CObjType* element = type.GetElementType();
        const std::string inner = element != nullptr ? Text(*element) : std::string("?");
        switch (type.GetCode()) {
            case tc::kVoid:
                return "void";
            case tc::kInt:
                return "int";
            case tc::kFloat:
                return "float";
            case tc::kString:
                return "string";
            case tc::kBool:
                return "bool";
            case tc::kRefInt:
                return "ref int";
            case tc::kRefFloat:
                return "ref float";
            case tc::kRefString:
                return "ref string";
            case tc::kRefBool:
                return "ref bool";
            case tc::kArray:
                return "array<" + inner + ">";
            case tc::kRefArray:
                return "ref array<" + inner + ">";
            case tc::kRefStruct:
            case tc::kRefDelegate:
            case tc::kRefEnum:
            case tc::kRefStructValue:
                return "ref " + Name(type);
            default: {
                const std::string name = Name(type);
                // A code with neither a fixed word nor a name still gets visible text, its number
                // in "type(...)".
                return name.empty() ? "type(" + std::to_string(type.GetCode()) + ")" : name;
            }
        }
    }

private:
    std::vector<std::string> m_structs;
    std::vector<std::string> m_delegates;
    std::vector<std::string> m_enums;
};

// Fills only what the newer layouts store: the signature, not returnType or arguments, which
// versions 3 and 4 would write instead. For a float argument "a" and an int argument "b" of a void
// function "f" the signature is "void f(float a, int b)".
DebugFunction MakeFunction(const CTypeNamer& namer, const ryn3vm::FunctionDesc& desc)
{
    DebugFunction function;
    function.name = desc.name;
    function.signature = namer.Text(desc.returnType) + " " + desc.name + "(";
    bool first = true;
    // Arguments occupy the first argumentSlotCount variables and locals follow them, so the count
    // ends the list. The second bound keeps a count larger than the table from reading past its
    // end.
    for (std::size_t i = 0; i < desc.argumentSlotCount && i < desc.variables.size(); ++i) {
        const ryn3vm::VariableDesc& argument = desc.variables[i];
        // The second slot of a reference argument is no argument of its own.
        if (argument.type.GetCode() == tc::kVoid) {
            continue;
        }
        function.signature += (first ? "" : ", ") + namer.Text(argument.type) + " " + argument.name;
        first = false;
    }
    function.signature += ")";
    function.value = desc.number;
    return function;
}

}  // namespace

DebugInfo MakeDebugInfo(const CAssembler& assembler, const CProgramWriter& writer,
                        const std::string& fileName, const std::string& text)
{
    const CTypeNamer namer(writer);
    // The constants are the starting value, so this has to come before anything is added to info.
    DebugInfo info = assembler.GetConstants();
    info.version = 7;
    DebugSourceFile file;
    file.name = fileName;
    file.lines = assembler.GetLineAddresses();
    file.text = text;
    for (std::size_t i = 0; i < writer.globals.size(); ++i) {
        const ryn3vm::GlobalDesc& global = writer.globals[i];
        DebugVarSource source;
        source.kind = 0;
        source.name = global.name;
        // The index is the global's position in the writer's table, the same number AddGlobal
        // returned.
        source.index = static_cast<std::int32_t>(i);
        // Positions are counted from 1 where the reader counts from 0.
        source.p2 = 1;
        source.p4 = 1;
        source.type = namer.Convert(global.type);
        file.varSources.push_back(source);
    }
    // Moved only after the globals are attached. The main source takes position 0, ahead of the
    // included ones, which carry no variable references.
    info.files.push_back(std::move(file));
    // Included files follow under their own names, with their own lines, so a
    // position in their code is found in them and stepping goes through them.
    for (const CAssembler::SIncludedFile& included : assembler.GetIncludedFiles()) {
        DebugSourceFile record;
        // Only the last path component is kept: "lib/util.qasm" is stored as "util.qasm". Unlike
        // the main file's name and text, which arrive already converted, these are converted to
        // Shift_JIS here.
        const std::size_t slash = included.path.find_last_of('/');
        common::UTF8ToSJIS(record.name,
                           slash == std::string::npos ? included.path : included.path.substr(slash + 1));
        std::string text;
        common::UTF8ToSJIS(text, included.text);
        record.text = text;
        record.lines = included.lines;
        info.files.push_back(std::move(record));
    }
    for (const ryn3vm::FunctionDesc& desc : writer.functions) {
        info.functions.push_back(MakeFunction(namer, desc));
    }
    for (const ryn3vm::StructDesc& desc : writer.structs) {
        DebugStruct record;
        record.name = desc.name;
        // The "@" belongs to the prefix so that a structure "Foo" collects "Foo@Run" but not
        // "FooBar@Run". Methods stay in info.functions as well and are described a second time
        // here.
        const std::string prefix = desc.name + "@";
        for (const ryn3vm::FunctionDesc& function : writer.functions) {
            if (function.name.compare(0, prefix.size(), prefix) == 0) {
                record.methods.push_back(MakeFunction(namer, function));
            }
        }
        info.structs.push_back(std::move(record));
    }
    return info;
}

}  // namespace qcfasm
