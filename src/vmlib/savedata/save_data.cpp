/*
 * Turns a save name into a path under g_SaveFolderPath and passes whole files to the file layer.
 * FullPath gives an empty path for an unset folder or a refused name; reads and writes treat that
 * as failure, and the existence test as a missing file. CSaveData only forwards to the free
 * functions, so both ways in share the same checks and the same global folder.
 */
#include "vmlib/savedata/save_data.h"

#include <limits>

#include "base/file.h"
#include "base/memory.h"
#include "base/string_util.h"

namespace savedata {

std::string g_SaveFolderPath;

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The full path, or empty when the folder is not set or the name would leave it.
std::string FullPath(const std::string& name)
{
    if (g_SaveFolderPath.empty() || !IsSafeSaveName(name)) {
        return {};
    }
    return g_SaveFolderPath + name;
}

}  // namespace

bool IsSafeSaveName(const std::string& name)
{
    // A leading separator would make the path absolute and a colon could name a drive; an embedded
    // null would cut the path short wherever it is used as a C string.
    if (name.empty() || IsSeparator(name.front()) || name.find(':') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return false;
    }
    // Components are split Shift_JIS-aware: a trail byte may equal the separator.
    std::string component;
    // Runs one step past the last character so that the final component is tested too: "a/.." is
    // refused when i reaches the size.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || IsSeparator(name[i])) {
            if (component == "." || component == "..") {
                return false;
            }
            component.clear();
            continue;
        }
        component += name[i];
        // Taking the trail byte along with its lead byte keeps a trail of 0x5C, the backslash,
        // from splitting a component in the middle of a character.
        if (common::IsSJISLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
            component += name[++i];
        }
    }
    return true;
}

bool WriteSaveFile(const std::string& name, const void* data, std::int32_t size)
{
    const std::string path = FullPath(name);
    if (path.empty() || size < 0 || (data == nullptr && size > 0)) {
        return false;
    }
    // The file writer fills a temporary file beside the target, syncs it and renames
    // it into place, so a crash mid-write leaves the older file whole.
    return filesystem::WriteFileFromMemory(path, data, size);
}

bool WriteSaveFile(const std::string& name, const std::vector<std::uint8_t>& data)
{
    // The size is passed on as 32 bits, so a larger vector has to fail here instead of being cut
    // by the cast.
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    return WriteSaveFile(name, data.data(), static_cast<std::int32_t>(data.size()));
}

bool ReadSaveFile(const std::string& name, std::vector<std::uint8_t>& data)
{
    const std::string path = FullPath(name);
    if (path.empty() || !filesystem::FileExists(path)) {
        return false;
    }
    return filesystem::ReadFileToVector(path, data);
}

bool SaveFileExists(const std::string& name)
{
    const std::string path = FullPath(name);
    return !path.empty() && filesystem::FileExists(path);
}

bool DeleteSaveFile(const std::string& name)
{
    // A refused name must fail here, because SaveFileExists answers false for it as well and the
    // delete would then count as done. With no folder set, any name counts as already gone.
    if (!g_SaveFolderPath.empty() && !IsSafeSaveName(name)) {
        return false;
    }
    if (!SaveFileExists(name)) {
        return true;
    }
    return filesystem::DeleteFile(FullPath(name));
}

bool WriteSaveFileFromMemory(const std::string& name, const memory::CFastMemory& stream)
{
    return WriteSaveFile(name, stream.GetData(), stream.GetPosition());
}

bool ReadSaveFileToMemory(const std::string& name, memory::CFastMemory& stream)
{
    // Read into a local vector first, so the stream keeps its contents when the read fails.
    std::vector<std::uint8_t> bytes;
    if (!ReadSaveFile(name, bytes) ||
        bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    return stream.Assign(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

bool CSaveData::Write(const std::string& name, const std::vector<std::uint8_t>& data)
{
    return WriteSaveFile(name, data);
}

bool CSaveData::Read(const std::string& name, std::vector<std::uint8_t>& data)
{
    return ReadSaveFile(name, data);
}

bool CSaveData::Exists(const std::string& name)
{
    return SaveFileExists(name);
}

bool CSaveData::Delete(const std::string& name)
{
    return DeleteSaveFile(name);
}

common::CInterfacePtr<ISaveData> CreateSaveData()
{
    return common::CInterfacePtr<ISaveData>(new CSaveData());
}

}  // namespace savedata
