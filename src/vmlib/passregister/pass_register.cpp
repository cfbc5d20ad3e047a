/*
 * Keeps sets of ints and strings in files, one pair of sets for each id. The table finds or makes
 * the entry of an id, binding gives the entry its file name, and the first operation on its values
 * loads that file. A change is made in memory, marks the entry dirty and tries a write, which the
 * spacing rule may put off until a later change, a rebinding or the destructor. Because entries
 * write as they are destroyed, the table must go while the main system's timer still exists.
 */
#include "vmlib/passregister/pass_register.h"

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "vm/main_system_interfaces.h"
#include "vmlib/savedata/zlib_store_file.h"

namespace passregister {

namespace {

constexpr auto& kNoFileName = "ファイル名が登録されていない状態で機能が呼び出されました"_sj;
constexpr auto& kReadFailed = "セーブファイル【 %s 】\nの読み込みに失敗しました"_sj;
constexpr auto& kSaveFailed = "セーブファイル【 %s 】\nの保存に失敗しました"_sj;
constexpr auto& kBoundTwice = "セーブファイル【 %s 】\nは別の番号に登録されています"_sj;

std::unique_ptr<CPassRegisterTable> g_table;

// The file system matches names without regard to ASCII case or slash kind.
std::string NameKey(const std::string& name)
{
    std::string key;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // Double-byte characters are copied whole: their second byte may equal a capital letter or
        // a backslash, and changing it would make another character. "Save/A.dat" and "save\a.DAT"
        // both become "save\a.dat".
        if (common::IsSJISLeadByte(c) && i + 1 < name.size()) {
            key += c;
            key += name[++i];
            continue;
        }
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        key += c == '/' ? '\\' : c;
    }
    return key;
}

}  // namespace

CPassRegister::CPassRegister(IMainSystem* mainSystem)
    : saveData_(savedata::CreateSaveData()), mainSystem_(mainSystem)
{
}

CPassRegister::~CPassRegister()
{
    // These two settings get past both early exits of Write, so a change that was put off still
    // reaches the file. An entry that never loaded writes nothing, and so cannot replace a file it
    // has not read.
    dirty_ = true;
    lastWrite_ = 0;
    Write();
}

bool CPassRegister::Bind(const std::string& fileName)
{
    // A name differing only in case or slashes means the same file, so the sets stay loaded and
    // just the spelling is replaced.
    if (loaded_ && NameKey(fileName) != NameKey(fileName_)) {
        dirty_ = true;
        lastWrite_ = 0;
        if (!Write()) {
            return false;
        }
        loaded_ = false;
        ints_.clear();
        strings_.clear();
    }
    fileName_ = fileName;
    return true;
}

std::uint32_t CPassRegister::Now() const
{
    // Without a clock the time is 0, which keeps lastWrite_ at 0, so the spacing never applies and
    // each change is written at once.
    return clock_ != nullptr ? clock_->GetTime() : 0;
}

bool CPassRegister::EnsureLoaded()
{
    if (fileName_.empty()) {
        return usernotice::Error(kNoFileName);
    }
    if (loaded_) {
        return true;
    }
    if (mainSystem_ != nullptr) {
        clock_ = static_cast<ITimer*>(mainSystem_->GetInterface(IID_ITimer));
        if (clock_ == nullptr) {
            return false;
        }
    }
    if (!Load()) {
        return false;
    }
    loaded_ = true;
    // The spacing is counted from the load, so a change made soon afterwards stays in memory for a
    // while.
    lastWrite_ = Now();
    return true;
}

bool CPassRegister::Load()
{
    // A file that does not exist yet is an ordinary empty start, not an error.
    if (!saveData_->Exists(fileName_)) {
        ints_.clear();
        strings_.clear();
        return true;
    }
    std::vector<std::uint8_t> file;
    if (!saveData_->Read(fileName_, file)) {
        return usernotice::Error(common::Format(kReadFailed, fileName_));
    }
    if (file.empty()) {
        ints_.clear();
        strings_.clear();
        return true;
    }
    std::vector<std::uint8_t> payload;
    switch (savedata::UnpackStoreFile(kSignature, file, payload)) {
        case savedata::EStoreFile::Refused:
            return false;
        // The sets can be left alone because they are already empty: Load runs only on an entry
        // that is not loaded.
        case savedata::EStoreFile::Empty:
            return true;
        case savedata::EStoreFile::Body:
            break;
    }
    // Parsing fills local sets, so a payload that breaks off halfway leaves the entry as it was.
    std::set<std::int32_t> ints;
    std::set<std::string> strings;
    if (!ParsePayload(payload, ints, strings)) {
        return false;
    }
    ints_ = std::move(ints);
    strings_ = std::move(strings);
    return true;
}

bool CPassRegister::ParsePayload(const std::vector<std::uint8_t>& payload, std::set<std::int32_t>& ints,
                                 std::set<std::string>& strings)
{
    fileimage::CFileImageAnalyser reader(payload);
    std::int32_t count = 0;
    if (!reader.ReadInt(count)) {
        return false;
    }
    // An int takes four bytes: with 10 bytes left at most 2 fit, and a count of 3 is refused. The
    // unchecked reads below rely on this test. A negative count reads nothing.
    if (count > 0 && static_cast<std::size_t>(count) > reader.GetRemaining() / 4) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        ints.insert(reader.ReadIntUnchecked());
    }
    if (!reader.ReadInt(count)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::string text;
        if (!reader.ReadString(text)) {
            return false;
        }
        strings.insert(std::move(text));
    }
    return true;
}

std::vector<std::uint8_t> CPassRegister::MakePayload(const std::set<std::int32_t>& ints,
                                                     const std::set<std::string>& strings)
{
    fileimage::CFileImageMaker maker;
    // The layout must stay in step with ParsePayload. The ints 3 and 7 with the string "a" are
    // written as 2, 3, 7, 1, "a".
    maker.WriteInt(static_cast<std::int32_t>(ints.size()));
    for (std::int32_t value : ints) {
        maker.WriteInt(value);
    }
    maker.WriteInt(static_cast<std::int32_t>(strings.size()));
    for (const std::string& text : strings) {
        maker.WriteString(text);
    }
    return std::move(maker.bytes);
}

bool CPassRegister::Write()
{
    if (!loaded_ || !dirty_) {
        return true;
    }
    const std::uint32_t now = Now();
    // After a write at 50000, a change at 55000 returns true but stays dirty in memory, and one at
    // 60000 is written. No timer retries it, so true does not prove that the file is up to date.
    if (lastWrite_ != 0 && now < lastWrite_ + kWriteSpacing) {
        return true;
    }
    // The time is noted before the attempt, so a failed write also waits out the spacing before
    // the next change tries again.
    lastWrite_ = now;
    std::vector<std::uint8_t> file;
    if (!savedata::PackStoreFile(kSignature, MakePayload(ints_, strings_), file)) {
        return false;
    }
    if (!saveData_->Write(fileName_, file)) {
        return usernotice::Error(common::Format(kSaveFailed, fileName_));
    }
    dirty_ = false;
    return true;
}

bool CPassRegister::AfterChange(bool changed)
{
    if (changed) {
        dirty_ = true;
    }
    // The write is tried even when nothing changed, which lets a repeated add carry out an earlier
    // change that was put off. The result speaks of the write, not of whether the value was new.
    return Write();
}

bool CPassRegister::AddInt(std::int32_t value)
{
    return EnsureLoaded() && AfterChange(ints_.insert(value).second);
}

bool CPassRegister::AddString(const std::string& value)
{
    return EnsureLoaded() && AfterChange(strings_.insert(value).second);
}

bool CPassRegister::RemoveInt(std::int32_t value)
{
    return EnsureLoaded() && AfterChange(ints_.erase(value) != 0);
}

bool CPassRegister::RemoveString(const std::string& value)
{
    return EnsureLoaded() && AfterChange(strings_.erase(value) != 0);
}

bool CPassRegister::Clear()
{
    if (!EnsureLoaded()) {
        return false;
    }
    const bool changed = !ints_.empty() || !strings_.empty();
    ints_.clear();
    strings_.clear();
    return AfterChange(changed);
}

bool CPassRegister::HasInt(std::int32_t value)
{
    // False means either that the value is absent or that the file could not be loaded.
    return EnsureLoaded() && ints_.count(value) != 0;
}

bool CPassRegister::HasString(const std::string& value)
{
    return EnsureLoaded() && strings_.count(value) != 0;
}

CPassRegister& CPassRegisterTable::Get(std::int32_t id)
{
    auto& entry = entries_[id];
    if (!entry) {
        entry = std::make_unique<CPassRegister>(mainSystem_);
    }
    return *entry;
}

bool CPassRegisterTable::Bind(std::int32_t id, const std::string& fileName)
{
    // Empty names are not compared, since entries without a file all share one and would clash.
    if (!fileName.empty()) {
        const std::string key = NameKey(fileName);
        for (const auto& [other, entry] : entries_) {
            if (other != id && NameKey(entry->GetFileName()) == key) {
                // Two sets written to one file would overwrite each other.
                Get(id);
                return usernotice::Error(common::Format(kBoundTwice, fileName));
            }
        }
    }
    return Get(id).Bind(fileName);
}

bool CreatePassRegister(IMainSystem* mainSystem)
{
    // The old table goes first, so its entries have written their files before a new table can
    // load them.
    DestroyPassRegister();
    g_table = std::make_unique<CPassRegisterTable>(mainSystem);
    return true;
}

void DestroyPassRegister()
{
    g_table.reset();
}

CPassRegisterTable* GetPassRegisterTable()
{
    return g_table.get();
}

}  // namespace passregister
