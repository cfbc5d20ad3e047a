/*
 * Carries out the packer's commands over CArchiveWriter and the archive table reader. The three
 * pack functions gather entries under relative names and all end in WriteArchive, which refuses
 * clashing names before it writes. Extraction goes the other way: MakeExtractPath turns an entry
 * name into a relative path, and the entry is written only after checks for repeats, links and
 * bounds. Packing stops at the first failure with one error text, while extraction notes a problem
 * with an entry and goes on to the next.
 */
#include "qpapack/pack_commands.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "base/file.h"
#include "base/path_text.h"
#include "base/sjis.h"
#include "base/string_util.h"
#include "data/qpa_name.h"
#include "hostfile/host_file.h"
#include "platform/host_fs.h"
#include "qpapack/archive_writer.h"
#include "qpapack/zlb_writer.h"

namespace qpapack {

namespace {

// Splits at single-byte '\\' and '/', never at the trail byte of a pair.
std::vector<std::string> SplitComponents(const std::string& name)
{
    // Starts with one part, so an empty name gives one empty part, and a leading, doubled or
    // trailing separator gives an empty part too. MakeExtractPath relies on this to refuse such
    // names.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The trail byte of a pair can be 0x5C, the code of '\\'. The bytes 83 5C 5C 61 split into
        // 83 5C and "a". A lead byte at the very end has no partner and is kept as a single byte.
        if (common::IsSJISLeadByte(c) && i + 1 < name.size()) {
            parts.back() += c;
            parts.back() += name[++i];
        } else if (c == '\\' || c == '/') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Uses the rule of extraction, so a path kept as an entry name by PackFiles is one that
// MakeExtractPath accepts.
bool IsRelativeName(const std::string& name)
{
    std::string unused;
    return MakeExtractPath(name, unused);
}

std::string DescribeName(const std::string& name)
{
    std::string utf8;
    common::SJISToUTF8(utf8, name);
    return utf8;
}

// The names are checked before the writer is started, so a clash leaves an existing archive as it
// was.
bool WriteArchive(CArchiveWriter& writer, const std::string& archive, std::string& error)
{
    // Names that differ only in extension, case or slash share a key, and the
    // reader would only ever find the first.
    std::set<std::string> keys;
    for (const SPackEntry& entry : writer.GetEntries()) {
        if (!keys.insert(qpafactory::MakeNameKey(entry.name)).second) {
            error = "two files share the name " + DescribeName(qpafactory::NormaliseName(entry.name));
            return false;
        }
    }
    if (!writer.Write(archive)) {
        error = "cannot write the archive " + DescribeName(archive);
        return false;
    }
    return true;
}

// Refuses a folder below the target that is a link, so that an entry cannot be
// steered out of the target through one.
bool HasLinkBelow(const std::string& folder, const std::vector<std::string>& parts)
{
    std::string path = folder;
    // The last part is the file itself and is left out: for "a\\b\\c.txt" the folders tested are a
    // and a\\b below the target. A folder that yields no path info does not count as a link, which
    // lets through those that are still to be made.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        path += "\\" + parts[i];
        platform::HostPathInfo info;
        if (platform::GetHostPathInfo(path, info) && info.link) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool HostToEnginePath(const std::string& hostPath, std::string& enginePath)
{
    return hostfile::HostToEnginePath(hostPath, enginePath);
}

bool MakeExtractPath(const std::string& entryName, std::string& relativePath)
{
    relativePath.clear();
    for (char c : entryName) {
        const auto byte = static_cast<unsigned char>(c);
        // Testing single bytes does not misjudge a pair, since Shift_JIS trail bytes start at 0x40
        // and leave out 0x7F. The colon, 0x3A, would allow a drive.
        if (byte < 0x20 || byte == 0x7F || c == ':') {
            return false;
        }
    }
    const std::vector<std::string> parts = SplitComponents(entryName);
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Joined again with '\\' only, so "a/b\\c.txt" becomes "a\\b\\c.txt". The result is filled
        // only once every part has passed; after a refusal it is empty.
        relativePath += (i == 0 ? "" : "\\") + parts[i];
    }
    return true;
}

bool PackFolder(const std::string& folder, const std::string& archive, std::uint32_t version,
                std::string& error)
{
    if (!filesystem::FolderExists(folder)) {
        error = "no such folder " + DescribeName(folder);
        return false;
    }
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '\\') {
        prefix += '\\';
    }
    // In byte order of their names, so that the same folder always packs the same way.
    std::vector<std::string> paths = filesystem::FindFilesRecursive(folder);
    std::sort(paths.begin(), paths.end());
    CArchiveWriter writer(version);
    for (const std::string& path : paths) {
        // The prefix is cut off to make the entry name: with the folder "in", the path
        // "in\\a\\b.txt" is stored as "a\\b.txt". A path without the prefix has no such name and
        // ends the packing.
        if (path.compare(0, prefix.size(), prefix) != 0 ||
            !writer.AddFile(path.substr(prefix.size()), path)) {
            error = "cannot read " + DescribeName(path);
            return false;
        }
    }
    return WriteArchive(writer, archive, error);
}

// Unlike PackFolder, this reads and packs every file up front and gives the writer the finished
// bytes, so the whole content is in memory before the archive is written.
bool PackFolderZlb(const std::string& folder, const std::string& archive, std::uint32_t version,
                   std::string& error)
{
    if (!filesystem::FolderExists(folder)) {
        error = "no such folder " + DescribeName(folder);
        return false;
    }
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '\\') {
        prefix += '\\';
    }
    std::vector<std::string> paths = filesystem::FindFilesRecursive(folder);
    std::sort(paths.begin(), paths.end());
    CArchiveWriter writer(version);
    std::set<std::string> motionFolders;
    for (const std::string& path : paths) {
        std::vector<std::uint8_t> bytes;
        if (path.compare(0, prefix.size(), prefix) != 0 || !filesystem::ReadFileToVector(path, bytes)) {
            error = "cannot read " + DescribeName(path);
            return false;
        }
        const std::string name = path.substr(prefix.size());
        // Both the name and the choice to store as is depend on the file's own bytes, so they must
        // be settled before bytes is replaced by the container.
        const std::string entryName = MakeZlbEntryName(name, bytes.data(), bytes.size());
        if (!IsStoredAsIs(name, bytes.data(), bytes.size())) {
            bytes = MakeZlbEntry(bytes.data(), bytes.size());
            // An empty container means that packing failed.
            if (bytes.empty()) {
                error = "cannot pack " + DescribeName(path);
                return false;
            }
        }
        if (common::GetExtension(name) == "mot") {
            motionFolders.insert(common::RemoveFileName(name));
        }
        writer.Add(entryName, std::move(bytes));
    }
    // The set gives one marker per folder however many motion files it holds. The markers come
    // after all the files.
    for (const std::string& motionFolder : motionFolders) {
        writer.Add(common::AddSeparator(motionFolder) + "HasMotion", {});
    }
    return WriteArchive(writer, archive, error);
}

bool PackFiles(const std::vector<std::string>& files, const std::string& archive, std::uint32_t version,
               std::string& error)
{
    CArchiveWriter writer(version);
    for (const std::string& path : files) {
        filesystem::CFilePath filePath(path);
        // "sub\\a.txt" keeps its path, while "..\\a.txt" is stored as "a.txt". If "a.txt" is also
        // in the list, WriteArchive refuses the pair.
        const std::string name = IsRelativeName(path) ? path : filePath.GetFileName();
        if (!writer.AddFile(name, path)) {
            error = "cannot read " + DescribeName(path);
            return false;
        }
    }
    return WriteArchive(writer, archive, error);
}

bool ListArchive(const std::string& archive, std::vector<qpafactory::SArchiveEntry>& entries,
                 std::string& error)
{
    entries.clear();
    qpafactory::CFileArchiveSource source;
    if (!source.Open(archive)) {
        error = "cannot open " + DescribeName(archive);
        return false;
    }
    qpafactory::SArchiveTable table;
    const qpafactory::EArchiveError result = qpafactory::ReadArchiveTable(source, table);
    // Moved out before the result is judged, so the caller gets the entries that were read even
    // from a damaged table.
    entries = std::move(table.entries);
    if (result != qpafactory::EArchiveError::None) {
        error = result == qpafactory::EArchiveError::Version ? "not an archive: " : "damaged table in ";
        error += DescribeName(archive);
        return false;
    }
    return true;
}

bool ExtractArchive(const std::string& archive, const std::string& folder, std::vector<std::string>& problems)
{
    problems.clear();
    qpafactory::CFileArchiveSource source;
    if (!source.Open(archive)) {
        problems.push_back("cannot open " + DescribeName(archive));
        return false;
    }
    qpafactory::SArchiveTable table;
    // Noted but not final: the entries that the table does hold are still extracted, and the
    // result is false in the end.
    if (qpafactory::ReadArchiveTable(source, table) != qpafactory::EArchiveError::None) {
        problems.push_back("damaged table in " + DescribeName(archive));
    }
    if (!filesystem::CreateFolderTree(folder)) {
        problems.push_back("cannot make " + DescribeName(folder));
        return false;
    }
    std::set<std::string> written;
    std::vector<std::uint8_t> bytes;
    for (const qpafactory::SArchiveEntry& entry : table.entries) {
        std::string relative;
        if (!MakeExtractPath(entry.name, relative)) {
            problems.push_back("refused the name " + DescribeName(entry.name));
            continue;
        }
        // Compared as the path to be written, so "a/b" and "a\\b" count as the same. The first
        // entry wins, and a later one cannot overwrite it.
        if (!written.insert(relative).second) {
            problems.push_back("skipped a second entry named " + DescribeName(entry.name));
            continue;
        }
        const std::vector<std::string> parts = SplitComponents(relative);
        if (HasLinkBelow(folder, parts)) {
            problems.push_back("refused to write through a link: " + DescribeName(entry.name));
            continue;
        }
        const std::string target = folder + "\\" + relative;
        const std::string parent = filesystem::CFilePath(target).GetParent();
        // The offset is tested first so that the subtraction cannot wrap. In an archive of 100
        // bytes, an entry of 20 at offset 90 is refused because only 10 remain. The INT32_MAX
        // limit is for the signed size passed to the file writer. All this precedes the resize, so
        // a damaged size cannot ask for more memory than the archive is long.
        if (entry.offset > source.GetSize() || entry.size > source.GetSize() - entry.offset ||
            entry.size > static_cast<std::uint32_t>(INT32_MAX)) {
            problems.push_back("data outside the archive: " + DescribeName(entry.name));
            continue;
        }
        bytes.resize(entry.size);
        // The order matters: the parent folder is made only once the data has been read, so a
        // failed read leaves no new folder behind.
        if (!source.ReadAt(entry.offset, bytes.data(), entry.size) || !filesystem::CreateFolderTree(parent) ||
            !filesystem::WriteFileFromMemory(target, bytes.data(), static_cast<std::int32_t>(bytes.size()))) {
            problems.push_back("cannot write " + DescribeName(entry.name));
        }
    }
    return problems.empty();
}

}  // namespace qpapack
