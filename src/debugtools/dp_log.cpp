/*
 * Holds the log channels as text in memory and writes them to files in a log folder under the save
 * root. Text enters through AddText, which converts its line ends and appends it to the channel at
 * the given index. It leaves through SaveText, through the automatic save in the destructor, or as
 * one block for the log tool. One lock guards the channels and another the remembered folder, and
 * files are written with the channel lock released.
 */
#include "debugtools/dp_log.h"

#include "base/debug_output.h"
#include "base/file.h"
#include "base/file_image.h"
#include "base/main_system_services.h"
#include "base/path_text.h"
#include "base/string_util.h"

namespace dplogviewer {

namespace {

std::mutex& FolderLock()
{
    static std::mutex lock;
    return lock;
}

std::string& StoredFolder()
{
    static std::string folder;
    return folder;
}

}  // namespace

std::string GetLogFolder()
{
    // Held during the interface lookups below, so nothing they call may come back to GetLogFolder:
    // the mutex is not recursive.
    std::lock_guard guard(FolderLock());
    std::string& folder = StoredFolder();
    if (!folder.empty()) {
        return folder;
    }
    auto* paths = static_cast<IRynxPath*>(common::QueryProvidedInterface(IID_IRynxPath));
    if (paths == nullptr || paths->GetSaveRoot() == nullptr) {
        return {};
    }
    std::string save = paths->GetSaveRoot();
    // Without this interface or its folder name, "LOG" goes straight under the save root. The root
    // is joined as it stands, so it must end with a separator: "C:\G\" and "Save" give
    // "C:\G\Save\LOG".
    auto* ini = static_cast<IRyn0Ini*>(common::QueryProvidedInterface(IID_IRyn0Ini));
    if (ini != nullptr && ini->GetSaveFolder() != nullptr) {
        save = common::AddSeparator(save + ini->GetSaveFolder());
    }
    folder = save + "LOG";
    return folder;
}

void ResetLogFolder()
{
    std::lock_guard guard(FolderLock());
    StoredFolder().clear();
}

bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The second byte of a Shift_JIS character can be 0x5C, the code of the backslash, as in
        // 95 5C. Skipping it keeps such a character from being taken for a separator.
        if (common::IsSJISLeadByte(name[i])) {
            ++i;
            continue;
        }
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':') {
            return false;
        }
    }
    return true;
}

std::string ToLogLineEnds(const std::string& text)
{
    // The order of the pairs matters: "a\r\n" first becomes "a\r\r\n", and the second pair brings
    // it back to "a\r\n".
    return common::ReplaceAll(text, {{"\n", "\r\n"}, {"\r\r", "\r"}});
}

CDPLog::CDPLog()
{
    channels_.push_back(SChannel{kDefaultChannelName, {}, {}});
    defaultChannel_ = 0;
}

// No other reference is left, so nothing appends while the channels are written.
CDPLog::~CDPLog()
{
    for (const SChannel& channel : channels_) {
        if (!channel.autoSaveName.empty()) {
            WriteChannel(channel.text, channel.autoSaveName);
        }
    }
}

// The caller holds lock_ while it uses the result: the pointer leads into the vector, and a Create
// on another thread may move the channels.
CDPLog::SChannel* CDPLog::Channel(std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < channels_.size()
               ? &channels_[static_cast<std::size_t>(index)]
               : nullptr;
}

bool CDPLog::WriteChannel(const std::string& text, const std::string& fileName)
{
    // The name comes from the game's program: nothing may leave the log folder.
    if (!IsPlainFileName(fileName)) {
        return false;
    }
    const std::string folder = GetLogFolder();
    if (folder.empty()) {
        return false;
    }
    filesystem::CreateFolderTree(folder);
    return filesystem::WriteFileFromMemory(folder + "\\" + fileName, text.data(),
                                           static_cast<std::int32_t>(text.size()));
}

std::int32_t CDPLog::Create(const char* name)
{
    std::lock_guard guard(lock_);
    channels_.push_back(SChannel{name != nullptr ? name : "", {}, {}});
    // Channels are not removed, so an index stays valid as long as the log. The first call returns
    // 1, and a repeated name gets a channel of its own.
    return static_cast<std::int32_t>(channels_.size()) - 1;
}

void CDPLog::AddText(std::int32_t index, const char* text)
{
    if (text == nullptr) {
        return;
    }
    const std::string converted = ToLogLineEnds(text);
    std::lock_guard guard(lock_);
    if (SChannel* channel = Channel(index)) {
        channel->text += converted;
    }
}

void CDPLog::ClearText(std::int32_t index)
{
    std::lock_guard guard(lock_);
    if (SChannel* channel = Channel(index)) {
        channel->text.clear();
    }
}

bool CDPLog::SaveText(std::int32_t index, const char* fileName)
{
    std::string text;
    {
        std::lock_guard guard(lock_);
        const SChannel* channel = Channel(index);
        if (channel == nullptr || fileName == nullptr) {
            return false;
        }
        text = channel->text;
    }
    // Written outside the lock: a failing write may itself reach the debug output.
    return WriteChannel(text, fileName);
}

bool CDPLog::SetAutoSaveName(std::int32_t index, const char* fileName)
{
    std::lock_guard guard(lock_);
    SChannel* channel = Channel(index);
    if (channel == nullptr) {
        return false;
    }
    // The name is not checked here but when the destructor writes the file, so true means that the
    // channel exists, not that the name can be used. Null turns the automatic save off.
    channel->autoSaveName = fileName != nullptr ? fileName : "";
    return true;
}

bool CDPLog::ClearAutoSaveName(std::int32_t index)
{
    std::lock_guard guard(lock_);
    SChannel* channel = Channel(index);
    if (channel == nullptr) {
        return false;
    }
    channel->autoSaveName.clear();
    return true;
}

void CDPLog::AddTextToDefault(const char* text)
{
    // Takes no lock itself, because AddText locks and a second lock on the same thread would hang.
    AddText(defaultChannel_, text);
}

std::int32_t CDPLog::GetChannelCount()
{
    std::lock_guard guard(lock_);
    return static_cast<std::int32_t>(channels_.size());
}

std::string CDPLog::GetText(std::int32_t index)
{
    std::lock_guard guard(lock_);
    const SChannel* channel = Channel(index);
    return channel != nullptr ? channel->text : std::string();
}

std::vector<std::uint8_t> CDPLog::MakeChannelBlock()
{
    // One lock covers the count and the entries, so they agree even while other threads append. A
    // new log gives 11 bytes: 4 for the count 1, 6 for "Ketri" with its 0, and 1 for the empty
    // text.
    std::lock_guard guard(lock_);
    fileimage::CFileImageMaker out;
    out.WriteInt(static_cast<std::int32_t>(channels_.size()));
    for (const SChannel& channel : channels_) {
        out.WriteString(channel.name);
        out.WriteString(channel.text);
    }
    return std::move(out.bytes);
}

}  // namespace dplogviewer
