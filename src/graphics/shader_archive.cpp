// Every size, count and offset of an archive is checked in 64 bits against the
// bytes actually present before anything is allocated or read: the archives
// built into the program are trusted, but the 3-D renderer's comes with the
// game's data.
#include "graphics/shader_archive.h"

#include <cstring>
#include <limits>
#include <utility>

#include "base/file.h"

namespace graphengine {

namespace {

constexpr size_t kHeaderSize = 8;
constexpr char kSignature[4] = {'S', 'L', 'K', '\0'};

uint32_t Word(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The signature is a NUL-terminated "SLK", so its zero byte is part of it. Empty when the header is
// that of an archive, else what is wrong with it.
std::string CheckHeader(const uint8_t* header)
{
    if (std::memcmp(header, kSignature, sizeof(kSignature)) != 0) {
        return "it does not begin with the signature \"SLK\"";
    }
    if (Word(header + 4) != kShaderArchiveVersion) {
        return "its version is " + std::to_string(Word(header + 4)) + ", not " +
               std::to_string(kShaderArchiveVersion);
    }
    return std::string();
}

}  // namespace

bool CShaderArchive::Refuse(std::string why)
{
    Reset();
    failure_ = std::move(why);
    return false;
}

void CShaderArchive::Reset()
{
    failure_.clear();
    state_ = EState::None;
    path_.clear();
    bytes_.clear();
    bytes_.shrink_to_fit();
    index_.clear();
    decompressor_.Reset();
}

bool CShaderArchive::OpenFile(const std::string& path)
{
    Reset();
    filesystem::CFile file;
    if (!file.OpenGameFile(path)) {
        return Refuse("it cannot be opened");
    }
    const uint64_t fileSize = file.GetSize();
    uint8_t header[kHeaderSize];
    if (fileSize < kHeaderSize || !file.Read(header, kHeaderSize)) {
        return Refuse("it is shorter than a header");
    }
    if (std::string wrong = CheckHeader(header); !wrong.empty()) {
        return Refuse(std::move(wrong));
    }
    int32_t indexSize = 0;
    if (!file.ReadInt32(indexSize)) {
        return Refuse("it ends before its index size");
    }
    if (indexSize <= 0) {
        return true;
    }
    // The stated size is bounded by what the file holds before the index
    // buffer is made, so a forged size cannot allocate up to 2 GiB.
    if (static_cast<uint64_t>(indexSize) > fileSize - file.GetPosition()) {
        return Refuse("its index of " + std::to_string(indexSize) + " bytes is larger than the file");
    }
    std::vector<uint8_t> index(static_cast<size_t>(indexSize));
    if (!file.Read(index.data(), static_cast<uint32_t>(index.size()))) {
        return Refuse("its index cannot be read");
    }
    if (!ParseIndex(index.data(), index.size())) {
        return Refuse("its entry count does not fit its index");
    }
    decompressor_ = grendo::CreateZlibDecompressor();
    if (!decompressor_) {
        return Refuse("no decompressor");
    }
    state_ = EState::File;
    path_ = path;
    return true;
}

bool CShaderArchive::OpenMemory(const std::vector<uint8_t>& bytes)
{
    return OpenMemory(bytes.data(), bytes.size());
}

bool CShaderArchive::OpenMemory(const uint8_t* data, size_t size)
{
    Reset();
    if (size == 0) {
        return true;
    }
    if (size < kHeaderSize) {
        return Refuse("it is shorter than a header");
    }
    if (std::string wrong = CheckHeader(data); !wrong.empty()) {
        return Refuse(std::move(wrong));
    }
    if (size - kHeaderSize < 4) {
        return Refuse("it ends before its index size");
    }
    // Only its sign matters: the index is bounded by the end of the block.
    const auto indexSize = static_cast<int32_t>(Word(data + kHeaderSize));
    if (indexSize <= 0) {
        return true;
    }
    if (!ParseIndex(data + kHeaderSize + 4, size - kHeaderSize - 4)) {
        return Refuse("its entry count does not fit its index");
    }
    decompressor_ = grendo::CreateZlibDecompressor();
    if (!decompressor_) {
        return Refuse("no decompressor");
    }
    state_ = EState::Memory;
    bytes_.assign(data, data + size);
    return true;
}

bool CShaderArchive::ParseIndex(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return false;
    }
    const auto count = static_cast<int32_t>(Word(data));
    // A count of 0 or less is an empty index; tested before the size, which it
    // would otherwise fail as a huge unsigned number.
    if (count <= 0) {
        return true;
    }
    if (static_cast<uint64_t>(count) * kShaderArchiveEntrySize > size - 4) {
        return false;
    }
    const uint8_t* p = data + 4;
    for (int32_t i = 0; i < count; ++i, p += kShaderArchiveEntrySize) {
        SShaderArchiveEntry entry;
        entry.kind = Word(p);
        entry.offset = Word(p + 4);
        entry.storedSize = Word(p + 8);
        entry.unpackedSize = Word(p + 12);
        entry.id = static_cast<int32_t>(Word(p + 16));
        // A later entry of the same id replaces the earlier one.
        index_[entry.id] = entry;
    }
    return true;
}

bool CShaderArchive::Read(int32_t id, std::vector<uint8_t>& out)
{
    const auto found = index_.find(id);
    if (found == index_.end() || found->second.storedSize == 0) {
        return false;
    }
    const SShaderArchiveEntry& entry = found->second;
    if (entry.kind != kShaderEntryStored && entry.kind != kShaderEntryZlib) {
        return false;
    }
    if (entry.kind == kShaderEntryZlib &&
        (entry.unpackedSize == 0 || entry.unpackedSize > kMaxShaderUnpackedSize || !decompressor_)) {
        return false;
    }
    switch (state_) {
        case EState::File:
            return ReadFromFile(entry, out);
        case EState::Memory:
            return ReadFromMemory(entry, out);
        case EState::None:
            break;
    }
    return false;
}

bool CShaderArchive::ReadFromFile(const SShaderArchiveEntry& entry, std::vector<uint8_t>& out)
{
    if (path_.empty()) {
        return false;
    }
    filesystem::CFile file;
    if (!file.OpenGameFile(path_)) {
        return false;
    }
    // The whole block must lie in the file before its buffer is made.
    if (static_cast<uint64_t>(entry.offset) + entry.storedSize > file.GetSize() || !file.Seek(entry.offset)) {
        return false;
    }
    if (entry.kind == kShaderEntryStored) {
        out.resize(entry.storedSize);
        return file.Read(out.data(), entry.storedSize);
    }
    std::vector<uint8_t> stored(entry.storedSize);
    if (!file.Read(stored.data(), entry.storedSize)) {
        return false;
    }
    return Unpack(entry, stored.data(), out);
}

bool CShaderArchive::ReadFromMemory(const SShaderArchiveEntry& entry, std::vector<uint8_t>& out)
{
    if (bytes_.empty() || static_cast<uint64_t>(entry.offset) + entry.storedSize > bytes_.size()) {
        return false;
    }
    const uint8_t* stored = bytes_.data() + entry.offset;
    if (entry.kind == kShaderEntryStored) {
        out.assign(stored, stored + entry.storedSize);
        return true;
    }
    return Unpack(entry, stored, out);
}

bool CShaderArchive::Unpack(const SShaderArchiveEntry& entry, const uint8_t* stored,
                            std::vector<uint8_t>& out)
{
    // The decompressor takes signed sizes.
    if (entry.storedSize > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return false;
    }
    out.assign(entry.unpackedSize, 0);
    return decompressor_->Decompress(out.data(), static_cast<int32_t>(entry.unpackedSize), stored,
                                     static_cast<int32_t>(entry.storedSize));
}

}  // namespace graphengine
