/*
 * Serialises a DebugInfo in the layout its version asks for, then compresses the result and puts a
 * header before it. BuildDebugInfo chains the two steps, BuildDebugBody and PackDebugInfo, and
 * hands both the same version. The fields carry no labels of their own, so the order of the write
 * calls is the format, and a change of order or width breaks readers. Strings are written as they
 * are held, and a compression failure shows up as an empty result.
 */
#include "qcfasm/debug_info_writer.h"

#include "base/file_image.h"
#include "base/zlib_compressor.h"
#include "qcfasm/write_count.h"

namespace qcfasm {

namespace {

// Version 5 lies between the layouts: it is not old here, so it stores signatures, yet WriteType
// still writes dimensions for it because that test is for versions below 6.
bool IsOldLayout(std::int32_t version)
{
    return version == 3 || version == 4;
}

// From version 6 on, nesting is written as a tree: an array of int is its own code and name, a
// count of 1, then the int's code and name with a count of 0. Below 6 the elements are dropped and
// only the dimensions number tells of nesting.
void WriteType(fileimage::CFileImageMaker& out, const DebugType& type, std::int32_t version)
{
    out.WriteInt(type.code);
    if (version < 6) {
        out.WriteInt(type.dimensions);
    }
    out.WriteString(type.name);
    if (version >= 6) {
        WriteCount(out, type.elements.size());
        for (const DebugType& element : type.elements) {
            WriteType(out, element, version);
        }
    }
}

// The version decides which half of DebugFunction is used: 3 and 4 write returnType and arguments
// and ignore signature, while later ones do the reverse. The caller must have filled the matching
// half.
void WriteFunction(fileimage::CFileImageMaker& out, const DebugFunction& function, std::int32_t version)
{
    if (IsOldLayout(version)) {
        out.WriteInt(0);
    }
    out.WriteString(function.name);
    if (IsOldLayout(version)) {
        WriteType(out, function.returnType, version);
        WriteCount(out, function.arguments.size());
        for (const DebugArgument& argument : function.arguments) {
            WriteType(out, argument.type, version);
            out.WriteString(argument.name);
            out.WriteInt(argument.flag);
            // Only a flag of exactly 1 brings the extra block, two zero integers and three empty
            // strings. The flag itself is stored first, so a reader knows whether the block
            // follows.
            if (argument.flag == 1) {
                out.WriteInt(0);
                out.WriteInt(0);
                out.WriteString("");
                out.WriteString("");
                out.WriteString("");
            }
        }
    } else {
        out.WriteString(function.signature);
    }
    out.WriteString(function.text);
    out.WriteInt(function.value);
}

// The integer, float and string values are all written whatever the type is, so the record keeps
// the same fields for each type. Versions 3 and 4 have one more zero after the function number.
void WriteVarSource(fileimage::CFileImageMaker& out, const DebugVarSource& source, std::int32_t version)
{
    out.WriteInt(source.kind);
    out.WriteString(source.name);
    out.WriteInt(source.p1);
    out.WriteInt(source.p2);
    out.WriteInt(source.p3);
    out.WriteInt(source.p4);
    out.WriteInt(source.index);
    WriteType(out, source.type, version);
    out.WriteInt(source.function);
    if (IsOldLayout(version)) {
        out.WriteInt(0);
    }
    out.WriteInt(source.intValue);
    out.WriteFloat(source.floatValue);
    out.WriteString(source.stringValue);
}

// The callable picks how a value is encoded, which lets one loop serve the four constant tables.
// Entries keep their order, and repeated names are not merged.
template <class Value, class WriteValue>
void WriteConstants(fileimage::CFileImageMaker& out,
                    const std::vector<std::pair<std::string, Value>>& entries, WriteValue writeValue)
{
    WriteCount(out, entries.size());
    for (const auto& [name, value] : entries) {
        out.WriteString(name);
        writeValue(value);
    }
}

}  // namespace

std::vector<std::uint8_t> BuildDebugBody(const DebugInfo& info)
{
    const std::int32_t version = info.version;
    fileimage::CFileImageMaker out;
    WriteCount(out, info.files.size());
    // A file's data is spread over three passes: line tables first, then names and texts, then
    // variable references. Only the position in info.files ties them together, so the loops must
    // run in the same order.
    for (const DebugSourceFile& file : info.files) {
        WriteCount(out, file.lines.size());
        for (std::int32_t line : file.lines) {
            out.WriteInt(line);
        }
    }
    if (IsOldLayout(version)) {
        WriteCount(out, info.files.size());
    }
    for (const DebugSourceFile& file : info.files) {
        out.WriteString(file.name);
        // A file without text and one with an empty text both come out as length 0 and cannot be
        // told apart in the output.
        WriteCount(out, file.text ? file.text->size() : 0);
        if (file.text) {
            out.WriteText(*file.text);
        }
    }
    WriteCount(out, info.functions.size());
    for (const DebugFunction& function : info.functions) {
        WriteFunction(out, function, version);
    }
    WriteCount(out, info.structs.size());
    for (const DebugStruct& record : info.structs) {
        out.WriteString(record.name);
        out.WriteString(record.text);
        out.WriteInt(record.value);
        WriteCount(out, record.methods.size());
        for (const DebugFunction& method : record.methods) {
            WriteFunction(out, method, version);
        }
    }
    // The table order is integers, floats, strings, booleans. Booleans are stored as integers.
    if (version >= 7) {
        WriteConstants(out, info.intConstants, [&out](std::int32_t v) { out.WriteInt(v); });
        WriteConstants(out, info.floatConstants, [&out](float v) { out.WriteFloat(v); });
        WriteConstants(out, info.stringConstants, [&out](const std::string& v) { out.WriteString(v); });
        WriteConstants(out, info.boolConstants, [&out](std::int32_t v) { out.WriteInt(v); });
    }
    if (IsOldLayout(version)) {
        out.WriteText("TDG2");
        // The number of zero bytes after the tag equals the version: three for version 3, four for
        // version 4.
        for (std::int32_t i = 0; i < version; ++i) {
            out.WriteChar(0);
        }
        WriteCount(out, info.files.size());
    }
    for (const DebugSourceFile& file : info.files) {
        WriteCount(out, file.varSources.size());
        for (const DebugVarSource& source : file.varSources) {
            WriteVarSource(out, source, version);
        }
    }
    // bytes is a member of a local object, so without std::move the return would copy the buffer.
    return std::move(out.bytes);
}

// The version must be the one the body was built with, since it goes into the header and tells a
// reader how to parse the body.
std::vector<std::uint8_t> PackDebugInfo(std::int32_t version, const std::vector<std::uint8_t>& body)
{
    common::CInterfacePtr<ICompressor> compressor =
        grendo::CreateZlibCompressor(static_cast<std::int32_t>(grendo::ECompressorKind::Default));
    common::CInterfacePtr<IMemory> packed;
    if (compressor) {
        packed = compressor->Compress(body.data(), static_cast<std::int32_t>(body.size()));
    }
    // A missing compressor leaves packed null too, so both failures end here.
    if (!packed) {
        return {};
    }
    fileimage::CFileImageMaker out;
    out.WriteText("TDBG");
    out.WriteInt(version);
    if (IsOldLayout(version)) {
        out.WriteText("KEYC");
        out.WriteInt(0);
    }
    // The packed size comes before the unpacked one, the opposite of the order in PackProgram.
    out.WriteInt(packed->GetSize());
    WriteCount(out, body.size());
    out.WriteBytes(packed->GetData(), packed->GetSize());
    return std::move(out.bytes);
}

std::vector<std::uint8_t> BuildDebugInfo(const DebugInfo& info)
{
    return PackDebugInfo(info.version, BuildDebugBody(info));
}

}  // namespace qcfasm
