/*
 * Indexes the sound files below a folder by bare name, so that a sound can be found without its
 * path. Scan walks the folders and passes each file to AddFile, which fills m_paths and m_infos
 * under the same key. The sound bytes are not kept: Read loads the file on each call.
 */
#include "sound/sound_folder_table.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "sound/sound_data.h"

namespace tamber {

bool LeadingInteger(const std::string& text, int* value)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
        return false;
    }
    long long n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        // Held at INT_MAX + 1 so that long digit runs cannot overflow and INT_MIN can still be
        // reached: 99999999999 gives 2147483647, with a minus sign -2147483648.
        n = std::min<long long>(n * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    n = negative ? -n : n;
    *value = static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
    return true;
}

void CSoundFolderTable::Scan(const std::string& folder, int group)
{
    if (!filesystem::FolderExists(folder)) {
        return;
    }
    int own = 0;
    // A folder 12_voice sets group 12; without a leading number the group handed in stays.
    if (LeadingInteger(common::GetFileName(common::RemoveTrailingSeparator(folder)), &own)) {
        group = own;
    }
    const std::string prefix = common::AddSeparator(folder);
    // Files come before subfolders, so a folder's own file wins over one of the same name below
    // it.
    for (const std::string& file : filesystem::FindFiles(folder)) {
        AddFile(prefix + file, group);
    }
    for (const std::string& sub : filesystem::FindFolders(folder)) {
        Scan(prefix + sub, group);
    }
}

void CSoundFolderTable::AddFile(const std::string& path, int group)
{
    // Folder and extension are dropped, so bell.ogg and bell.wav clash even in different folders.
    const std::string key = common::RemoveExtension(common::GetFileName(path));
    if (m_paths.count(key) != 0) {
        common::DebugOutput(
            common::Format("デバッグサウンドフォルダ内で重複が発生しています【%s】\n"_sj, key.c_str()));
        return;
    }
    m_paths[key] = path;
    SSoundInfo info;
    info.group = group;
    ReadLoopPoints(path, &info.loopStart, &info.loopEnd);
    m_infos[key] = info;
}

const SSoundInfo* CSoundFolderTable::FindInfo(const std::string& name) const
{
    const auto found = m_infos.find(name);
    // The pointer stays valid while more files are added, but not past Clear.
    return found != m_infos.end() ? &found->second : nullptr;
}

common::CInterfacePtr<IMemory> CSoundFolderTable::Read(const std::string& name) const
{
    const auto found = m_paths.find(name);
    if (found == m_paths.end()) {
        return {};
    }
    return filesystem::ReadFileToMemory(found->second);
}

void CSoundFolderTable::Clear()
{
    m_paths.clear();
    m_infos.clear();
}

}  // namespace tamber
