/*
 * Loads a compressed debug-information image and answers lookups from it by code position, source
 * line, index and name. Load finds and reads the file, LoadImage checks the header and inflates
 * the body, and ReadBody takes the sections in their stored order, filling the containers that the
 * getters read. Counts and sizes are tested against the bytes that remain before anything is
 * allocated for them. The line tables must come first, since they fix the number of files that the
 * text and variable sections then walk. Development mode is reported only once the whole body has
 * been read.
 */
#include "debugtools/debug_file.h"

#include <cstring>

#include "base/file.h"
#include "base/file_image.h"
#include "base/memory.h"
#include "base/zlib_compressor.h"

namespace debugfile {

namespace {

bool ReadTag(fileimage::CFileImageAnalyser& in, const char* tag)
{
    char bytes[4] = {};
    return in.ReadBytes(bytes, 4) && std::memcmp(bytes, tag, 4) == 0;
}

bool IsOldLayout(std::int32_t version)
{
    return version == 3 || version == 4;
}

template <class Map>
auto* Lookup(Map& map, const char* name)
{
    if (name == nullptr) {
        // The cast gives this return the same type as the one below, which the deduced return type
        // requires. Leaving here also keeps a null name from being turned into a std::string key.
        return static_cast<typename Map::mapped_type*>(nullptr);
    }
    const auto entry = map.find(name);
    return entry != map.end() ? &entry->second : nullptr;
}

// Constants of one kind: a count (none when 0 or below), then name and value pairs.
template <class Map, class ReadValue>
bool ReadConstantMap(fileimage::CFileImageAnalyser& in, Map& map, std::size_t minEntrySize,
                     ReadValue readValue)
{
    std::int32_t count = 0;
    if (!in.ReadInt(count)) {
        return false;
    }
    if (count > 0 && !CountFits(count, minEntrySize, in)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::string name;
        typename Map::mapped_type value{};
        if (!in.ReadString(name) || !readValue(value)) {
            return false;
        }
        // When a name occurs twice, the later value replaces the earlier one.
        map[name] = std::move(value);
    }
    return true;
}

}  // namespace

CDebugFile::CDebugFile() = default;

void CDebugFile::Clear()
{
    files_.clear();
    // The name map holds raw pointers to objects that functions_ owns, so the two have to be
    // emptied together.
    functionNames_.clear();
    functions_.clear();
    structs_.clear();
    intConstants_.clear();
    floatConstants_.clear();
    stringConstants_.clear();
    boolConstants_.clear();
}

bool CDebugFile::Load(const std::string& name)
{
    // Cleared before any test, so that every early return below leaves development mode off.
    loaded_ = false;
    // Beside the compiled program, whose name is relative to the base folder.
    const bool rooted = (!name.empty() && name[0] == '\\') || (name.size() > 1 && name[1] == ':');
    // A name such as "\x" or "C:\x" is used as it stands; "scripts\x" is placed under the base
    // folder.
    const std::string path = rooted ? name : filesystem::MakeGamePath(name);
    if (!filesystem::FileExists(path)) {
        return true;
    }
    Clear();
    // The packed image is never larger than what it unpacks to, give or take zlib's framing.
    if (filesystem::GetFileSize(path) > static_cast<std::uint32_t>(kMaxUnpackedSize)) {
        // Refused before any of the file is read into memory.
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!filesystem::ReadFileToVector(path, bytes)) {
        return false;
    }
    return LoadImage(bytes.data(), bytes.size());
}

// The header is a tag, a version, in the old layouts a second tag and four skipped bytes, then the
// packed and unpacked sizes; the compressed body follows. A failure at any point returns with
// loaded_ still false.
bool CDebugFile::LoadImage(const std::uint8_t* data, std::size_t size)
{
    loaded_ = false;
    Clear();
    fileimage::CFileImageAnalyser in(data, size);
    std::int32_t version = 0;
    // Only a lower bound is set on the version: a number above 7 is accepted and read by the same
    // branches as 7.
    if (!ReadTag(in, kTag) || !in.ReadInt(version) || version < kOldestVersion) {
        return false;
    }
    if (IsOldLayout(version) && (!ReadTag(in, kKeyTag) || !in.Skip(4))) {
        return false;
    }
    std::int32_t packedSize = 0;
    std::int32_t unpackedSize = 0;
    // The order of the tests matters: packedSize is known to be positive before it is cast to an
    // unsigned type. The product is taken in 64 bits, since a large packed size times the ratio
    // would overflow 32. The 64 bytes on top leave room for very small streams.
    if (!in.ReadInt(packedSize) || !in.ReadInt(unpackedSize) || packedSize < 1 || unpackedSize < 1 ||
        unpackedSize > kMaxUnpackedSize ||
        unpackedSize >
            static_cast<std::int64_t>(packedSize) * static_cast<std::int64_t>(grendo::kMaxDeflateRatio) +
                64 ||
        static_cast<std::size_t>(packedSize) > in.GetRemaining()) {
        return false;
    }
    // A stream that inflates to less leaves the rest zero, and the sections read zeros there.
    std::vector<std::uint8_t> body(static_cast<std::size_t>(unpackedSize), 0);
    common::CInterfacePtr<IDecompressor> decompressor = grendo::CreateZlibDecompressor();
    if (!decompressor || !decompressor->Decompress(body.data(), unpackedSize, in.cursor, packedSize)) {
        return false;
    }
    fileimage::CFileImageAnalyser bodyIn(body);
    if (!ReadBody(bodyIn, version)) {
        return false;
    }
    loaded_ = true;
    return true;
}

// Nothing in the body marks where a section begins in the newer layouts, so each reader must
// consume exactly its own bytes; one field read wrongly shifts all that follows.
bool CDebugFile::ReadBody(fileimage::CFileImageAnalyser& in, std::int32_t version)
{
    if (!ReadLineTables(in) || !ReadSourceTexts(in, version)) {
        return false;
    }
    std::int32_t count = 0;
    if (!in.ReadInt(count) || !CountFits(count, kMinFunctionRecordSize, in)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        auto function = std::make_unique<CFunction>();
        if (!function->Read(in, version)) {
            return false;
        }
        // A later record of the same name wins.
        functionNames_[function->Name()] = function.get();
        // Moving the owner does not move the function itself, so the pointer just stored in the
        // name map stays good.
        functions_.push_back(std::move(function));
    }
    if (!in.ReadInt(count) || !CountFits(count, kMinStructRecordSize, in)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<CStruct>();
        if (!record->Read(in, version)) {
            return false;
        }
        structs_.push_back(std::move(record));
    }
    // Bodies below version 7 have no constants section. The four maps stay empty for them, and the
    // variable sources follow the structures directly.
    if (version >= 7 && !ReadConstants(in)) {
        return false;
    }
    return ReadVarSources(in, version);
}

bool CDebugFile::ReadLineTables(fileimage::CFileImageAnalyser& in)
{
    std::int32_t count = 0;
    // Each file takes at least the four bytes of its own line count, which bounds the number of
    // files.
    if (!in.ReadInt(count) || !CountFits(count, 4, in)) {
        return false;
    }
    files_.resize(static_cast<std::size_t>(count));
    for (SFile& file : files_) {
        std::int32_t lines = 0;
        if (!in.ReadInt(lines)) {
            return false;
        }
        // 0 or a set top bit: no table.
        if (lines <= 0) {
            continue;
        }
        if (!CountFits(lines, 4, in)) {
            return false;
        }
        file.lines.resize(static_cast<std::size_t>(lines));
        // Starts at the highest value so that the first real entry lowers it.
        file.smallest = 0xFFFFFFFFu;
        for (std::int32_t& entry : file.lines) {
            // The result needs no test: CountFits has already shown that four bytes remain for
            // each entry.
            in.ReadInt(entry);
            // An entry of -1 becomes 0xFFFFFFFF here. It leaves smallest alone but lifts largest
            // to the maximum, so in a table with such lines the range test in FindLine works only
            // as a lower bound and the scan decides the rest.
            const auto value = static_cast<std::uint32_t>(entry);
            file.smallest = std::min(file.smallest, value);
            file.largest = std::max(file.largest, value);
        }
    }
    return true;
}

bool CDebugFile::ReadSourceTexts(fileimage::CFileImageAnalyser& in, std::int32_t version)
{
    if (IsOldLayout(version)) {
        std::int32_t count = 0;
        // The old layouts repeat the file count before the texts, and it has to agree with the
        // line tables.
        if (!in.ReadInt(count) || count != static_cast<std::int32_t>(files_.size())) {
            return false;
        }
    }
    for (SFile& file : files_) {
        std::int32_t length = 0;
        if (!in.ReadString(file.name) || !in.ReadInt(length) || length < 0 ||
            static_cast<std::size_t>(length) > in.GetRemaining()) {
            return false;
        }
        // A file without text keeps a null pointer, which GetFileText passes on to its caller.
        if (length == 0) {
            continue;
        }
        auto* text = new common::CIMemory();
        file.text.Reset(text);
        // The stream fills length bytes; the one after them stays as ClearAndResize leaves it.
        // Adding 1 cannot overflow, because length is bounded by what remains of a body of at most
        // 256 MiB.
        if (!text->ClearAndResize(length + 1) || !in.ReadBytes(text->GetData(), length)) {
            return false;
        }
    }
    return true;
}

bool CDebugFile::ReadConstants(fileimage::CFileImageAnalyser& in)
{
    // The && chain fixes the order in the stream: integers, floats, strings, booleans. The number
    // passed along is the smallest size of one pair, 5 bytes with a four-byte value and 2 with two
    // strings. Booleans are stored as whole integers.
    return ReadConstantMap(in, intConstants_, 5, [&in](std::int32_t& value) { return in.ReadInt(value); }) &&
           ReadConstantMap(in, floatConstants_, 5, [&in](float& value) { return in.ReadFloat(value); }) &&
           ReadConstantMap(in, stringConstants_, 2,
                           [&in](std::string& value) { return in.ReadString(value); }) &&
           ReadConstantMap(in, boolConstants_, 5, [&in](std::int32_t& value) { return in.ReadInt(value); });
}

bool CDebugFile::ReadVarSources(fileimage::CFileImageAnalyser& in, std::int32_t version)
{
    if (IsOldLayout(version)) {
        std::int32_t count = 0;
        // The skip is as long as the version number itself: 3 bytes in version 3 and 4 bytes in
        // version 4.
        if (!ReadTag(in, kVarSourceTag) || !in.Skip(version) || !in.ReadInt(count) ||
            count != static_cast<std::int32_t>(files_.size())) {
            return false;
        }
    }
    for (SFile& file : files_) {
        std::int32_t count = 0;
        if (!in.ReadInt(count) || !CountFits(count, kMinVarSourceRecordSize, in)) {
            return false;
        }
        file.varSources.resize(static_cast<std::size_t>(count));
        for (CVarSource& source : file.varSources) {
            if (!source.Read(in, version)) {
                return false;
            }
        }
    }
    return true;
}

CDebugFile::SFile* CDebugFile::File(std::int32_t file)
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return file >= 0 && static_cast<std::size_t>(file) < files_.size()
               ? &files_[static_cast<std::size_t>(file)]
               : nullptr;
}

bool CDebugFile::FindLine(const SFile& file, std::uint32_t position, std::int32_t& line)
{
    if (file.lines.empty() || position < file.smallest || position > file.largest) {
        return false;
    }
    // A line with code covers the positions up to the next line with code, so
    // the last such line bounds the one before it and is never a result itself.
    std::int32_t previous = -1;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        if (file.lines[i] == -1) {
            continue;
        }
        if (previous >= 0) {
            const auto start = static_cast<std::uint32_t>(file.lines[static_cast<std::size_t>(previous)]);
            if (start <= position && position < static_cast<std::uint32_t>(file.lines[i])) {
                line = previous;
                return true;
            }
        }
        previous = static_cast<std::int32_t>(i);
    }
    return false;
}

bool CDebugFile::FindPosition(std::int32_t& file, std::int32_t& line, std::uint32_t position)
{
    // A file that includes another has a line (the include) whose code runs on
    // through the included file's lines: the line that begins nearest before
    // the position is the one that holds it, the included file's on a tie.
    file = -1;
    line = -1;
    std::uint32_t bestStart = 0;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        std::int32_t found = -1;
        if (!FindLine(files_[i], position, found)) {
            continue;
        }
        const auto start = static_cast<std::uint32_t>(files_[i].lines[static_cast<std::size_t>(found)]);
        // If a line of file 0 covers 100 to 199 and a line of file 1 covers 120 to 129, position
        // 125 is in both and file 1 wins with the later start. On equal starts, >= lets the file
        // with the higher index win.
        if (file == -1 || start >= bestStart) {
            file = static_cast<std::int32_t>(i);
            line = found;
            bestStart = start;
        }
    }
    return file != -1;
}

bool CDebugFile::GetLineAddress(std::int32_t file, std::int32_t line, std::uint32_t& position)
{
    const SFile* record = File(file);
    if (record == nullptr || line < 0 || static_cast<std::size_t>(line) >= record->lines.size()) {
        return false;
    }
    for (std::int32_t i = line; i >= 0; --i) {
        const std::int32_t entry = record->lines[static_cast<std::size_t>(i)];
        if (entry != -1) {
            position = static_cast<std::uint32_t>(entry);
            return true;
        }
    }
    return false;
}

IDebugFileStruct* CDebugFile::GetStruct(std::uint32_t index)
{
    return index < structs_.size() ? structs_[index].get() : nullptr;
}

IDebugFileFunction* CDebugFile::FindFunction(const char* name)
{
    // The map's values are pointers themselves, so Lookup returns a pointer to one, and null means
    // the name is absent.
    CFunction** found = Lookup(functionNames_, name);
    return found != nullptr ? *found : nullptr;
}

IDebugFileFunction* CDebugFile::GetFunction(std::uint32_t index)
{
    return index < functions_.size() ? functions_[index].get() : nullptr;
}

const char* CDebugFile::GetFileName(std::int32_t file)
{
    const SFile* record = File(file);
    // The characters belong to the record, so the pointer is good only until the next load clears
    // the files.
    return record != nullptr ? record->name.c_str() : nullptr;
}

IMemory* CDebugFile::GetFileText(std::int32_t file)
{
    const SFile* record = File(file);
    return record != nullptr ? record->text.Get() : nullptr;
}

std::uint32_t CDebugFile::GetVarSourceCount(std::int32_t file)
{
    const SFile* record = File(file);
    return record != nullptr ? static_cast<std::uint32_t>(record->varSources.size()) : 0;
}

IDebugFileVarSource* CDebugFile::GetVarSource(std::int32_t file, std::uint32_t index)
{
    SFile* record = File(file);
    return record != nullptr && index < record->varSources.size() ? &record->varSources[index] : nullptr;
}

bool CDebugFile::HasIntConstant(const char* name)
{
    return Lookup(intConstants_, name) != nullptr;
}

std::int32_t CDebugFile::GetIntConstant(const char* name)
{
    const std::int32_t* value = Lookup(intConstants_, name);
    // An absent name gives 0, the same as a constant whose value is 0; HasIntConstant tells the
    // two apart.
    return value != nullptr ? *value : 0;
}

bool CDebugFile::HasFloatConstant(const char* name)
{
    return Lookup(floatConstants_, name) != nullptr;
}

float CDebugFile::GetFloatConstant(const char* name)
{
    const float* value = Lookup(floatConstants_, name);
    return value != nullptr ? *value : 0.0f;
}

bool CDebugFile::HasStringConstant(const char* name)
{
    return Lookup(stringConstants_, name) != nullptr;
}

const char* CDebugFile::GetStringConstant(const char* name)
{
    const std::string* value = Lookup(stringConstants_, name);
    // Null means absent, while a constant that is an empty string gives a valid pointer.
    return value != nullptr ? value->c_str() : nullptr;
}

bool CDebugFile::HasBoolConstant(const char* name)
{
    return Lookup(boolConstants_, name) != nullptr;
}

bool CDebugFile::GetBoolConstant(const char* name)
{
    const std::int32_t* value = Lookup(boolConstants_, name);
    // Any stored value other than 0 counts as true.
    return value != nullptr && *value != 0;
}

}  // namespace debugfile
