/*
 * Keeps one read bit per message and a table of named positions in memory, and moves both to and
 * from one save file. CreateMsgSkip makes an empty store; marks and queries have no effect until
 * Init has sized the bits and loaded the file. Changes reach the disk only through Save. Load and
 * Save share the refused_ flag, which stops a file that could not be taken in from being
 * overwritten before it has been backed up.
 */
#include "vmlib/msgskip/msg_skip.h"

#include <algorithm>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "vmlib/savedata/refused_file.h"

namespace msgskip {

namespace {

// Both notices take the file name in place of %s. This one is for a file that exists but cannot be
// read or is empty; a file with wrong contents is refused without it.
constexpr auto& kReadFailed = "セーブファイル【 %s 】\nの読み込みに失敗しました"_sj;
constexpr auto& kSaveFailed = "セーブファイル【 %s 】\nの保存に失敗しました"_sj;

std::unique_ptr<CMsgSkip> g_store;

}  // namespace

CMsgSkip::CMsgSkip(common::CInterfacePtr<ISaveData> saveData) : saveData_(std::move(saveData)) {}

// The first call fixes the count and prefix; later calls change nothing.
bool CMsgSkip::Init(std::int32_t messageCount, const std::string& prefix)
{
    if (initialised_) {
        return true;
    }
    messageCount_ = std::max(messageCount, 0);
    prefix_ = prefix;
    // Rounds up to whole bytes: 10 messages need (10 + 7) / 8 = 2. This and the prefix must be set
    // before Load, which uses the prefix for the file name and skips the file when there are no
    // bits.
    bits_.assign((static_cast<std::size_t>(messageCount_) + 7) / 8, 0);
    positions_.clear();
    Load();
    initialised_ = true;
    return true;
}

void CMsgSkip::SetRead(std::int32_t n)
{
    if (initialised_ && !bits_.empty() && n >= 0 && n < messageCount_) {
        // Bits run from the top of each byte: message 10 is byte 1, mask 0x80 >> 2 = 0x20. IsRead
        // and the saved file use the same order.
        bits_[static_cast<std::size_t>(n) / 8] |= static_cast<std::uint8_t>(0x80 >> (n % 8));
    }
}

bool CMsgSkip::IsRead(std::int32_t n) const
{
    return initialised_ && !bits_.empty() && n >= 0 && n < messageCount_ &&
           (bits_[static_cast<std::size_t>(n) / 8] & (0x80 >> (n % 8))) != 0;
}

// Under one tag a position only moves forward; a new tag replaces the entry even with a lower
// position. From tag 1 at 50, a call with 1 and 30 keeps 50, while 2 and 10 stores 10.
void CMsgSkip::SetPosition(const std::string& name, std::int32_t tag, std::int32_t position)
{
    if (!initialised_) {
        return;
    }
    auto [entry, added] = positions_.try_emplace(name, SReadPosition{tag, position});
    if (added) {
        return;
    }
    if (entry->second.tag == tag) {
        entry->second.position = std::max(entry->second.position, position);
    } else {
        entry->second = SReadPosition{tag, position};
    }
}

bool CMsgSkip::HasReadPosition(const std::string& name, std::int32_t tag, std::int32_t position) const
{
    if (!initialised_) {
        return false;
    }
    const auto entry = positions_.find(name);
    // Everything up to the stored position counts as read: with 50 stored, 30 and 50 are true and
    // 51 is false. Another tag is false.
    return entry != positions_.end() && entry->second.tag == tag && entry->second.position >= position;
}

bool CMsgSkip::Save()
{
    // Before Init, or with a count of 0, there are no bits and nothing is written, positions
    // included.
    if (bits_.empty()) {
        return true;
    }
    const std::string name = GetFileName();
    if (refused_) {
        // If the backup fails, saving stops here and the refused file stays in place. Once it
        // succeeds the flag is cleared, so later saves do not repeat it.
        if (!saveData_ || !savedata::KeepRefusedFile(*saveData_.Get(), name)) {
            return usernotice::Error(common::Format(kSaveFailed, name));
        }
        refused_ = false;
    }
    fileimage::CFileImageMaker maker;
    // Load reads these fields in exactly this order, so both must change together. The 0 is the
    // version it insists on.
    maker.WriteString(kSignature);
    maker.WriteInt(0);
    maker.WriteString(note_);
    maker.WriteInt(messageCount_);
    maker.WriteInt(static_cast<std::int32_t>(bits_.size()));
    maker.WriteBytes(bits_.data(), static_cast<std::int32_t>(bits_.size()));
    maker.WriteInt(static_cast<std::int32_t>(positions_.size()));
    for (const auto& [entryName, entry] : positions_) {
        maker.WriteString(entryName);
        maker.WriteInt(entry.tag);
        maker.WriteInt(entry.position);
    }
    if (!saveData_ || !saveData_->Write(name, maker.bytes)) {
        return usernotice::Error(common::Format(kSaveFailed, name));
    }
    return true;
}

bool CMsgSkip::Load()
{
    if (bits_.empty()) {
        return true;
    }
    const std::string name = GetFileName();
    if (!saveData_ || !saveData_->Exists(name)) {
        return true;
    }
    std::vector<std::uint8_t> file;
    if (!saveData_->Read(name, file) || file.empty()) {
        refused_ = true;
        return usernotice::Error(common::Format(kReadFailed, name));
    }
    // Whatever goes wrong below, the file holds marks this store cannot take:
    // it is kept before the next save replaces it.
    refused_ = true;
    fileimage::CFileImageAnalyser reader(file);
    std::string signature;
    std::int32_t version = -1;
    std::string note;
    std::int32_t storedCount = 0;
    std::int32_t byteCount = 0;
    if (!reader.ReadString(signature) || signature != kSignature || !reader.ReadInt(version) ||
        version != 0 || !reader.ReadString(note)) {
        return false;
    }
    note_ = note;
    // The sign is tested before the cast, since a negative count would turn into a huge size.
    if (!reader.ReadInt(storedCount) || storedCount < 0 || !reader.ReadInt(byteCount) || byteCount <= 0 ||
        static_cast<std::size_t>(byteCount) > reader.GetRemaining()) {
        return false;
    }
    std::fill(bits_.begin(), bits_.end(), 0);
    // If the program grew from 10 to 100 messages, 2 bytes are needed and 2 stored, so the old
    // marks load and the rest stay clear. If it shrank from 20 to 10, 2 are needed but 3 stored,
    // and the file is refused.
    const std::size_t needed = (static_cast<std::size_t>(std::min(storedCount, messageCount_)) + 7) / 8;
    // More bytes needed than stored would read the entries as marks.
    if (needed > bits_.size() || needed != static_cast<std::size_t>(byteCount)) {
        return false;
    }
    std::copy(reader.cursor, reader.cursor + needed, bits_.begin());
    reader.Skip(byteCount);
    positions_.clear();
    std::int32_t entries = 0;
    if (!reader.ReadInt(entries)) {
        return false;
    }
    for (std::int32_t i = 0; i < entries; ++i) {
        std::string entryName;
        SReadPosition entry;
        if (!reader.ReadString(entryName) || !reader.ReadInt(entry.tag) || !reader.ReadInt(entry.position)) {
            // A file cut off here stays refused, though its marks and the entries read so far
            // remain in memory.
            return false;
        }
        positions_.try_emplace(std::move(entryName), entry);
    }
    refused_ = false;
    return true;
}

bool CreateMsgSkip()
{
    // The old store goes without being saved, and pointers from GetMsgSkip to it become invalid.
    DestroyMsgSkip();
    g_store = std::make_unique<CMsgSkip>(savedata::CreateSaveData());
    return true;
}

void DestroyMsgSkip()
{
    g_store.reset();
}

CMsgSkip* GetMsgSkip()
{
    return g_store.get();
}

}  // namespace msgskip
