/*
 * Keeps one value file at a time, as an image in memory. BeginWrite starts the image with a
 * header, the write calls append a tag byte and a value each, and only End puts the result on
 * disk. BeginRead loads the whole file and checks the header, after which each read takes a tag
 * and then its value. Both begin calls End the current file first, so they fail when an unfinished
 * write cannot be stored.
 */
#include "vmlib/vsfile/vs_file.h"

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "vmlib/savedata/refused_file.h"
#include "vmlib/savedata/save_data.h"

namespace vsfile {

namespace {

constexpr auto& kSaveFailed = "セーブファイル【 %s 】\nの保存に失敗しました"_sj;

std::unique_ptr<CVSFile> g_file;

}  // namespace

CVSFile::~CVSFile()
{
    if (writing_ && !End()) {
        usernotice::Error(common::Format(kSaveFailed, name_));
    }
}

bool CVSFile::End()
{
    if (writing_) {
        // A file a read would refuse is kept before it is replaced.
        std::vector<std::uint8_t> old;
        auto data = savedata::CreateSaveData();
        // A missing or empty file, or one with the right header, is simply replaced. If another
        // file cannot be kept, End stops here, before anything is overwritten.
        if (savedata::ReadSaveFile(name_, old) && !old.empty() && !HasHeader(old) &&
            !savedata::KeepRefusedFile(*data.Get(), name_)) {
            return false;
        }
        if (!savedata::WriteSaveFile(name_, writer_->bytes)) {
            return false;
        }
    }
    writing_ = false;
    reading_ = false;
    writer_.reset();
    reader_.reset();
    buffer_.clear();
    return true;
}

bool CVSFile::BeginWrite(const std::string& name)
{
    if (!End()) {
        return false;
    }
    writer_ = std::make_unique<fileimage::CFileImageMaker>();
    writer_->WriteString(kSignature);
    writer_->WriteInt(0);
    // Set only after End, which stores the previous file under the old name.
    name_ = name;
    writing_ = true;
    return true;
}

bool CVSFile::BeginRead(const std::string& name)
{
    if (!End()) {
        return false;
    }
    if (!savedata::ReadSaveFile(name, buffer_)) {
        buffer_.clear();
        return false;
    }
    // An empty file counts as success but opens nothing: reading_ stays false, so the reads that
    // follow answer false.
    if (buffer_.empty()) {
        return true;
    }
    if (!HasHeader(buffer_)) {
        buffer_.clear();
        return false;
    }
    reader_ = std::make_unique<fileimage::CFileImageAnalyser>(buffer_);
    // Passes the signature and version that HasHeader has just checked; the count has to change
    // together with the header BeginWrite writes.
    reader_->Skip(8);
    name_ = name;
    reading_ = true;
    return true;
}

bool CVSFile::HasHeader(const std::vector<std::uint8_t>& bytes)
{
    fileimage::CFileImageAnalyser reader(bytes);
    std::string signature;
    std::int32_t version = -1;
    return reader.ReadString(signature) && signature == kSignature && reader.ReadInt(version) && version == 0;
}

bool CVSFile::WriteBool(std::int32_t value)
{
    if (!writing_) {
        return false;
    }
    writer_->WriteChar(static_cast<std::int8_t>(kTagBool));
    // Only the low byte is stored: 258 becomes 2, and -1 comes back from ReadBool as 255.
    writer_->WriteChar(static_cast<std::int8_t>(value & 0xFF));
    return true;
}

bool CVSFile::WriteInt(std::int32_t value)
{
    if (!writing_) {
        return false;
    }
    writer_->WriteChar(static_cast<std::int8_t>(kTagInt));
    writer_->WriteInt(value);
    return true;
}

bool CVSFile::WriteFloat(float value)
{
    if (!writing_) {
        return false;
    }
    writer_->WriteChar(static_cast<std::int8_t>(kTagFloat));
    writer_->WriteFloat(value);
    return true;
}

bool CVSFile::WriteString(const std::string& value)
{
    if (!writing_) {
        return false;
    }
    writer_->WriteChar(static_cast<std::int8_t>(kTagString));
    writer_->WriteString(value);
    return true;
}

// Testing reading_ first keeps a null reader_ from being used. After a mismatch the position is
// behind the tag, so the next read takes the first byte of the skipped value for a tag.
bool CVSFile::TakeTag(std::uint8_t tag)
{
    std::uint8_t found = 0;
    return reading_ && reader_->ReadChar(found) && found == tag;
}

bool CVSFile::ReadBool(std::int32_t& value)
{
    std::uint8_t byte = 0;
    if (!TakeTag(kTagBool) || !reader_->ReadChar(byte)) {
        return false;
    }
    value = byte;
    return true;
}

bool CVSFile::ReadInt(std::int32_t& value)
{
    return TakeTag(kTagInt) && reader_->ReadInt(value);
}

bool CVSFile::ReadFloat(float& value)
{
    return TakeTag(kTagFloat) && reader_->ReadFloat(value);
}

bool CVSFile::ReadString(std::string& value)
{
    return TakeTag(kTagString) && reader_->ReadString(value);
}

bool CreateVSFile()
{
    DestroyVSFile();
    g_file = std::make_unique<CVSFile>();
    return true;
}

// Runs the destructor, which stores a file still being written.
void DestroyVSFile()
{
    g_file.reset();
}

CVSFile* GetVSFile()
{
    return g_file.get();
}

}  // namespace vsfile
