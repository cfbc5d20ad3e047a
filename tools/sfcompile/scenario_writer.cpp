/*
 * Turns scenario text into compiled entries and hands them to the archive writer. Each function is
 * loaded and parsed, written as a bit stream, then compressed behind a small head. The entries
 * collect in one vector, which is packed in a separate last step. Every stage stops at its first
 * failure and returns false; those with an error parameter leave the reason there, and outer
 * stages may put the file and function name in front of it.
 */
#include "sfcompile/scenario_writer.h"

#include <set>

#include "base/file.h"
#include "base/memory.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/zlib_compressor.h"
#include "data/scenario_format.h"
#include "qpapack/archive_writer.h"

namespace sfcompile {

namespace {

// Largest number the count field can hold: a field 3 bits wide would give 7.
constexpr std::size_t kMaxAttributes = (1u << advengine::kAttributeCountBits) - 1;

void AppendUInt(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

// Writes the lead bits, the attributes, the character map and then the lines, with no padding
// added here between them. The order is the format, since nothing in the stream marks where a part
// begins. The body is assigned only on success.
bool WriteCompiledBody(const advengine::CFunctionSyntax& function, std::vector<std::uint8_t>& body,
                       std::string& error)
{
    const advengine::AttributeMap& attributes = function.GetAttributes();
    // Checked before the count is narrowed to a byte, where a larger one would silently lose its
    // high bits.
    if (attributes.size() > kMaxAttributes) {
        error = "more than " + std::to_string(kMaxAttributes) + " attributes";
        return false;
    }
    fileimage::CFileImageBitMaker bits;
    bits.WriteBits(0, advengine::kBodyLeadBits);
    bits.WriteBits(static_cast<std::uint8_t>(attributes.size()), advengine::kAttributeCountBits);
    // Each pair is a clear bit, then the key, then the value, both written as character map
    // indices.
    for (const auto& [key, value] : attributes) {
        bits.WriteBitBool(false);
        advengine::CCharMap::WriteIndices(bits, key);
        advengine::CCharMap::WriteIndices(bits, value);
    }
    function.GetCharMap().Save(bits);
    bits.WriteInt(function.GetLineCount());
    // Each line is a clear bit and its kind code, followed by whatever that kind of line writes
    // for itself. The code has to come first, as it tells what the following bits mean.
    for (std::int32_t i = 0; i < function.GetLineCount(); ++i) {
        const advengine::ILineSyntax* line = function.GetLineObject(i);
        bits.WriteBitBool(false);
        bits.WriteBits(static_cast<std::uint8_t>(line->GetKind()), advengine::kLineCodeBits);
        line->Write(bits);
    }
    body = std::move(bits.bytes);
    return true;
}

bool WrapCompiledBody(const std::vector<std::uint8_t>& body, std::vector<std::uint8_t>& entry)
{
    common::CInterfacePtr<ICompressor> compressor = grendo::CreateZlibCompressor(0);
    // The size limit is tested before the body length is cast to the compressor's signed 32-bit
    // parameter.
    if (!compressor || body.size() > advengine::kMaxCompiledBodySize) {
        return false;
    }
    common::CInterfacePtr<IMemory> packed =
        compressor->Compress(body.data(), static_cast<std::int32_t>(body.size()));
    if (!packed) {
        return false;
    }
    // Replaces whatever the entry held. Five tag bytes and three 32-bit words make a 17-byte head,
    // with the packed size before the unpacked one: a 300-byte body packed to 120 bytes gives
    // words 120 and 300 and an entry of 137 bytes.
    entry.assign(advengine::kCompiledTag, advengine::kCompiledTag + 5);
    AppendUInt(entry, advengine::kCompiledVersion);
    AppendUInt(entry, static_cast<std::uint32_t>(packed->GetSize()));
    AppendUInt(entry, static_cast<std::uint32_t>(body.size()));
    const std::uint8_t* data = packed->GetData();
    entry.insert(entry.end(), data, data + packed->GetSize());
    return true;
}

bool BuildCompiledEntry(const advengine::CFunctionSyntax& function, std::vector<std::uint8_t>& entry,
                        std::string& error)
{
    std::vector<std::uint8_t> body;
    if (!WriteCompiledBody(function, body, error)) {
        return false;
    }
    // Wrapping gives no reason of its own, so one is set here; a failed body write has already set
    // its own.
    if (!WrapCompiledBody(body, entry)) {
        error = "compression failed";
        return false;
    }
    return true;
}

// Functions are appended as they compile, so after a failure the vector still holds those finished
// before it. A folder without files adds nothing and is no error.
bool CompileSources(const std::vector<std::string>& inputs, std::vector<SCompiledFunction>& functions,
                    std::string& error)
{
    // Shared by all inputs, so a function declared in two files, or a file reached twice, is
    // caught.
    std::set<std::string> names;
    for (const std::string& input : inputs) {
        std::vector<std::string> files;
        if (filesystem::FolderExists(input)) {
            files = filesystem::FindFilesRecursive(input);
        } else if (filesystem::FileExists(input)) {
            files.push_back(input);
        } else {
            error = input + ": no such file or folder";
            return false;
        }
        for (const std::string& file : files) {
            for (const std::string& name : advengine::ListFunctionNames(file)) {
                // A fresh object for each name: the file is loaded once per function it declares,
                // and nothing carries over from the previous one.
                advengine::CFunctionSyntax function;
                advengine::CToken errorToken;
                std::string errorText;
                // A load failure has no token to point at, so its message names only the file and
                // the function; a parse failure adds line and column.
                if (!function.LoadText(file, name)) {
                    error = file + ": " + common::Format("関数[%s]の解析に失敗しました。"_sj, name.c_str());
                    return false;
                }
                if (!function.Parse(errorToken, errorText)) {
                    error = common::Format("%s:%d:%d: ", file.c_str(), errorToken.line, errorToken.column) +
                            common::Format("関数[%s]の解析に失敗しました。"_sj, name.c_str()) + errorText;
                    return false;
                }
                // Compared in lower case, so "Start" and "START" clash, while the entry keeps the
                // spelling of the source. The test follows parsing, so a duplicate that does not
                // parse is reported as a parse error.
                if (!names.insert(common::ToLower(name)).second) {
                    error = file + ": " + name + ": declared twice";
                    return false;
                }
                SCompiledFunction compiled;
                compiled.name = name;
                if (!BuildCompiledEntry(function, compiled.entry, error)) {
                    error = file + ": " + name + ": " + error;
                    return false;
                }
                functions.push_back(std::move(compiled));
            }
        }
    }
    return true;
}

bool WriteScenarioArchive(const std::vector<SCompiledFunction>& functions, const std::string& archive,
                          std::string& error)
{
    qpapack::CArchiveWriter writer(3);
    // Entries are added in the order they were compiled: by input, then file, then function.
    for (const SCompiledFunction& function : functions) {
        writer.Add(function.name, function.entry);
    }
    if (!writer.Write(archive)) {
        error = archive + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace sfcompile
