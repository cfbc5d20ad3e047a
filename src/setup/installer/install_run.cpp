/*
 * Runs an install from the player's confirmed choices to a finished or undone state. RunInstall
 * has StartInstall settle the folder and start a worker thread, shows the progress dialog
 * meanwhile, joins the thread, and takes an empty error text as success; otherwise it rolls back.
 * The worker, InstallThread, copies the files, then makes menu and desktop entries and store
 * entries. Both sides share the InstallContext: the worker writes progress and errors there and
 * picks up stop requests. Folders and files are journaled before they are made or moved, which is
 * what a rollback depends on.
 */
#include "setup/installer/install_run.h"

#include <cstring>
#include <memory>

#include "base/sjis_literal.h"
#include "platform/setup/host/rooted_folder.h"
#include "platform/setup/host/setup_host.h"
#include "setup/common/install_file_list_writer.h"
#include "setup/common/setup_path.h"
#include "setup/installer/install_registration.h"
#include "setup/installer/installer_messages.h"
#include "setup/installer/progress_dlg.h"

namespace {

// Also sets how often a stop request is noticed and the progress moves within a file. The compare
// buffer in CopyInstallFile must be at least this large, since ReadBlocks hands over blocks up to
// this size.
constexpr std::size_t kCopyBlock = 1u << 20;
constexpr const char* kInfoFolder = InstallJournal::kInfoFolder;

// Paths and backups given here are relative to the install folder, because the entry is filed
// under Place::Install.
void Record(InstallContext& context, InstallJournal::Kind kind, const std::string& path,
            const std::string& backup = {})
{
    RecordInstall(context, {kind, InstallJournal::Place::Install, path, backup});
}

// Makes every missing folder of the relative path, each one journaled.
bool MakeInstallFolders(InstallContext& context, const std::string& relative)
{
    if (relative.empty()) {
        return true;
    }
    // Parents first: for "A\B\C" the journal gets "A", "A\B", "A\B\C" in that order, so undoing
    // newest first meets the innermost folder first.
    std::string parent = PathFolderPart(relative);
    if (!parent.empty() && !MakeInstallFolders(context, parent)) {
        return false;
    }
    // A folder that already exists is left out of this run's journal entries, so rolling back this
    // run does not take it away. A link is refused even when it leads to a folder, as is a file of
    // that name, so nothing is written through it to some other place.
    platform::RootedEntry entry = context.root->Inspect(relative);
    if (entry.folder && !entry.link) {
        return true;
    }
    if (entry.exists) {
        return false;
    }
    // Journaled first, so that a crash in between leaves nothing unlisted.
    Record(context, InstallJournal::Kind::Folder, relative);
    return context.root->MakeFolder(relative);
}

// Puts a written file in place. What was there before is moved aside into
// "InstallInfo\Replaced" and listed, so a rollback can restore it; after a
// complete run only a player's own file stays kept there, for the uninstaller.
bool CommitInstallFile(InstallContext& context, platform::RootedFolder::Writer& writer,
                       const std::string& relative)
{
    // A real folder under the file's name makes the commit fail. A link to a folder passes this
    // test and is moved aside below like a file.
    platform::RootedEntry entry = context.root->Inspect(relative);
    if (entry.exists && entry.folder && !entry.link) {
        return false;
    }
    if (entry.exists) {
        if (!MakeInstallFolders(context, InstallJournal::kReplacedFolder)) {
            return false;
        }
        std::string backup;
        // Takes the first free number, so copies kept by an earlier install are not overwritten:
        // with "1" and "2" still there, the file goes to "InstallInfo\Replaced\3".
        for (int n = 1; n < 1000000; ++n) {
            backup = PathJoin(InstallJournal::kReplacedFolder, std::to_string(n));
            if (!context.root->Inspect(backup).exists) {
                break;
            }
        }
        // One Replaced entry stands for both the old file and the new one in its place; no File
        // entry is added. It is written before the move, because a moved file without a journal
        // line could not be put back.
        Record(context, InstallJournal::Kind::Replaced, relative, backup);
        if (!context.root->Move(relative, backup)) {
            return false;
        }
    } else {
        Record(context, InstallJournal::Kind::File, relative);
    }
    // Comes last: by now the name is free and the journal already lists the file.
    return writer.Commit();
}

}  // namespace

// Writes a 12-byte binary record, despite the ".ini" name: the letters "SFSF", four zero bytes,
// then the mode in the ninth byte and three zeros. Mode 2 ends in 02 00 00 00. A mode outside 0 to
// 2 fails before anything is written. An earlier setting file is moved aside and journaled by
// CommitInstallFile like any other file.
bool WriteSaveFolderSetting(InstallContext& context, const std::string& relativeFolder)
{
    if (context.saveFolderMode < 0 || context.saveFolderMode > 2) {
        return false;
    }
    std::uint8_t bytes[12] = {
        'S', 'F', 'S', 'F', 0, 0, 0, 0, static_cast<std::uint8_t>(context.saveFolderMode), 0, 0, 0};
    std::string relative = PathJoin(relativeFolder, "SaveFolderSetting.ini");
    platform::RootedFolder::Writer writer;
    return context.root->Create(relative, writer) && writer.Write(bytes, sizeof(bytes)) &&
           CommitInstallFile(context, writer, relative);
}

namespace {

// What became of a file's blocks.
enum class Blocks { Done, Differ, Failed };

// Reads the source whole in 1 MiB blocks with its CRC-32 and the progress,
// handing each block to `take`; a stop request, a failed read or a failed
// `take` is reported (by `take` for its own failure) and fails.
template <typename Take>
Blocks ReadBlocks(platform::SetupSourceFile& input, InstallContext& context, const std::string& shownSource,
                  std::uint64_t actualSize, std::uint64_t totalSize, std::uint32_t& crc, Take take)
{
    std::vector<std::uint8_t> buffer(kCopyBlock);
    // The usual CRC-32 start value, matched by the inversion after the loop. An empty source skips
    // the loop, so its checksum is 0 and the result is Done.
    crc = 0xFFFFFFFFu;
    std::uint64_t copied = 0;
    while (copied < actualSize) {
        // The exchange takes the request and clears it in one step, so a single request stops the
        // copy once and does not linger.
        if (context.stopRequested.exchange(false)) {
            ReportInstallError(context, "停止しました"_sj);
            return Blocks::Failed;
        }
        // The last block is the remainder: a file of 2.5 MiB is read as 1, 1 and 0.5 MiB, and
        // filePercent goes 40, 80, 100. Reading less than asked for counts as a failure, since the
        // size was taken when the file was opened.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(actualSize - copied, kCopyBlock));
        std::size_t got = 0;
        if (!input.Read(buffer.data(), want, got) || got != want) {
            ReportInstallError(context, "コピー元ファイル【 %s 】\n読み込みに失敗しました"_sj,
                               shownSource.c_str());
            return Blocks::Failed;
        }
        crc = UpdateCrc32(crc, buffer.data(), got);
        // An early return leaves `crc` unfinished, without the final inversion, and this block
        // uncounted in the progress. After Differ the caller has to read again from the start to
        // get a valid checksum.
        const Blocks taken = take(buffer.data(), got);
        if (taken != Blocks::Done) {
            return taken;
        }
        copied += got;
        context.filePercent = static_cast<std::int32_t>(copied * 100 / actualSize);
        // A total of 0 marks a file outside the overall progress, such as the settings file, and
        // also avoids dividing by zero. The cap at 100 is needed because the total comes from the
        // sizes in the list, which are not checked against the real ones for entries without a
        // checksum.
        if (totalSize != 0) {
            context.totalCopied += got;
            context.totalPercent = static_cast<std::int32_t>(
                std::min<std::uint64_t>(context.totalCopied * 100 / totalSize, 100));
        }
        // Called on the thread that copies, after the counters include this block.
        if (context.afterBlock != nullptr) {
            context.afterBlock(context);
        }
    }
    crc = ~crc;
    return Blocks::Done;
}

// Whether the destination already holds the game's own file, put there by an
// earlier install, with the source's size and program mark.
bool HoldsInstalledCopy(InstallContext& context, const std::string& destination,
                        const platform::SetupSourceFile& input, platform::SetupSourceFile& installed)
{
    // The cheap tests come first, and the file is opened only when they pass. The program mark
    // must match as well, because a file kept in place gets a new write time but not a new mark.
    // `installed` can be left open even when the answer is no, so the caller closes it in either
    // case.
    platform::RootedEntry entry = context.root->Inspect(destination);
    return entry.file && !entry.link && entry.size == input.Size() &&
           context.journal.Installed(InstallJournal::Place::Install, destination,
                                     context.journal.Entries().size()) &&
           context.root->OpenFile(destination, installed) && installed.Size() == input.Size() &&
           installed.Executable() == input.Executable();
}

}  // namespace

// Copies one file, or keeps an identical installed one. The data goes to a writer first and is put
// in place only after the checksum agrees. An `expectedCrc` of 0 means nothing is known about the
// source and turns off both the size and the checksum test; the setup's own files are copied that
// way. Each failure is reported here or in ReadBlocks, so callers can simply return false.
bool CopyInstallFile(const std::string& source, InstallContext& context, const std::string& destination,
                     std::uint64_t expectedSize, std::uint32_t expectedCrc, std::uint64_t totalSize)
{
    context.filePercent = 0;
    std::string shownDestination = EngineToShownPath(PathJoin(context.installFolder, destination));
    const std::string shownSource = EngineToShownPath(source);
    platform::SetupSourceFile input;
    if (!input.Open(source)) {
        return ReportInstallError(context, "コピー元ファイル【 %s 】\nのオープンに失敗しました"_sj,
                                  shownSource.c_str());
    }
    const std::uint64_t actualSize = input.Size();
    if (expectedCrc != 0 && expectedSize != actualSize) {
        return ReportInstallError(context, "コピー元ファイル【 %s 】\nファイルサイズが一致しません"_sj,
                                  shownSource.c_str());
    }
    std::uint32_t crc = 0;
    // Installing the game again: a file of its earlier install that already
    // holds these bytes is compared in place instead of written a second time,
    // so the install needs no room for another copy and the earlier file stays
    // as it is for a rollback. At the first difference it is written as usual.
    platform::SetupSourceFile installed;
    bool inPlace = false;
    if (HoldsInstalledCopy(context, destination, input, installed)) {
        // The comparison counts its blocks as progress. If the third block differs, 2 MiB are
        // already counted; going back to this value keeps them from being counted twice when the
        // file is read again.
        const std::uint64_t totalBefore = context.totalCopied;
        std::vector<std::uint8_t> held(kCopyBlock);
        const Blocks compared = ReadBlocks(input, context, shownSource, actualSize, totalSize, crc,
                                           [&installed, &held](const std::uint8_t* block, std::size_t size) {
                                               std::size_t got = 0;
                                               return installed.Read(held.data(), size, got) && got == size &&
                                                              std::memcmp(held.data(), block, size) == 0
                                                          ? Blocks::Done
                                                          : Blocks::Differ;
                                           });
        // Only a stop request or an unreadable source gives Failed here, both already reported.
        // Trouble reading the installed file counts as Differ and leads to a normal copy.
        if (compared == Blocks::Failed) {
            return false;
        }
        inPlace = compared == Blocks::Done;
        if (!inPlace) {
            context.totalCopied = totalBefore;
            context.filePercent = 0;
            if (!input.Rewind()) {
                return ReportInstallError(context, "コピー元ファイル【 %s 】\n読み込みに失敗しました"_sj,
                                          shownSource.c_str());
            }
        }
    }
    // Closed before CommitInstallFile may move this same file aside.
    installed.Close();
    platform::RootedFolder::Writer writer;
    if (!inPlace) {
        if (!context.root->Create(destination, writer)) {
            return ReportInstallError(context, "コピー先ファイル【 %s 】\nファイル作成に失敗しました"_sj,
                                      shownDestination.c_str());
        }
        const Blocks copied =
            ReadBlocks(input, context, shownSource, actualSize, totalSize, crc,
                       [&](const std::uint8_t* block, std::size_t size) {
                           if (writer.Write(block, size)) {
                               return Blocks::Done;
                           }
                           ReportInstallError(context, "コピー先ファイル【 %s 】\n書き込みに失敗しました"_sj,
                                              shownDestination.c_str());
                           return Blocks::Failed;
                       });
        if (copied != Blocks::Done) {
            return false;
        }
    }
    // Tested before the commit, so a damaged source does not displace the file already there.
    // After a comparison in place the checksum is complete too, and the test applies in the same
    // way.
    if (expectedCrc != 0 && crc != expectedCrc) {
        return ReportInstallError(context,
                                  "コピー元ファイル【 %s 】\nファイルが破損しています\n0x%08x != 0x%08x"_sj,
                                  shownSource.c_str(), crc, expectedCrc);
    }
    // A file kept in place gets no new journal entry. The entry of the earlier install still
    // covers it, and rolling back this run leaves it alone.
    if (inPlace) {
        context.root->SetWriteTime(destination, input.WriteSeconds(), input.WriteNanoseconds());
    } else {
        writer.SetWriteTime(input.WriteSeconds(), input.WriteNanoseconds());
        writer.SetExecutable(input.Executable());
        if (!CommitInstallFile(context, writer, destination)) {
            return ReportInstallError(context, "コピー先ファイル【 %s 】\nファイルクローズに失敗しました"_sj,
                                      shownDestination.c_str());
        }
    }
    if (!input.Close()) {
        return ReportInstallError(context, "コピー元ファイル【 %s 】\nファイルクローズに失敗しました"_sj,
                                  shownSource.c_str());
    }
    context.filePercent = 100;
    return true;
}

// Adds up the listed sizes first so the overall percentage has a fixed base: with files of 3 MiB
// and 1 MiB it stands at 75 after the first. Each entry's path is used twice, below the source
// root and below the install folder. The first failure ends the loop; files already placed stay
// until the caller rolls back.
bool CopyInstallFiles(const std::string& sourceRoot, InstallContext& context,
                      const std::vector<InstallFileEntry>& list)
{
    context.totalCopied = 0;
    std::uint64_t totalSize = 0;
    for (const InstallFileEntry& entry : list) {
        totalSize += entry.size;
    }
    for (const InstallFileEntry& entry : list) {
        // Asked for each file as well as for each block, since an empty file has no blocks in
        // which a stop would be noticed.
        if (context.stopRequested.exchange(false)) {
            return ReportInstallError(context, "停止しました"_sj);
        }
        std::string source = PathJoin(sourceRoot, entry.path);
        std::string folder = PathFolderPart(entry.path);
        if (!folder.empty() && !MakeInstallFolders(context, folder)) {
            return ReportInstallError(context, "フォルダ【 %s 】\nの作成に失敗しました"_sj,
                                      EngineToShownPath(PathJoin(context.installFolder, folder)).c_str());
        }
        context.currentFile.Set(EngineToShownPath(PathJoin(context.installFolder, entry.path)));
        if (!CopyInstallFile(source, context, entry.path, entry.size, entry.crc, totalSize)) {
            return false;
        }
    }
    return true;
}

namespace {

// The uninstaller is this program under the uninstaller's name, unless the
// file list brings one of its own.
bool NeedsOwnUninstaller(const InstallContext& context, std::string& relative)
{
    const std::string& name = context.settings.uninstallerProgram;
    if (name.empty()) {
        return false;
    }
    // The copy goes without the ".exe" ending: "Uninstall.exe" becomes "Uninstall". A name that is
    // nothing but ".exe" is left as it is.
    relative = name;
    if (name.size() > 4 && PathLowerAscii(name.substr(name.size() - 4)) == ".exe") {
        relative = name.substr(0, name.size() - 4);
    }
    // Either form of the name in the list, in any ASCII case, means the game ships its own.
    // `relative` is then set but has no use; callers read it only when the result is true.
    for (const InstallFileEntry& entry : context.fileList) {
        std::string path = PathLowerAscii(entry.path);
        if (path == PathLowerAscii(name) || path == PathLowerAscii(relative)) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// After a complete run: the copies it kept of the game's own earlier files,
// for a rollback, go; a player's own file that the game did not install stays
// kept, and the uninstaller gives it back.
void LetGoOfReplacedGameFiles(InstallContext& context)
{
    // Each copy goes before its journal line: a crash in between leaves a line
    // whose copy is missing, which undoing passes over.
    const std::vector<InstallJournal::Entry> entries = context.journal.Entries();
    // Built beside the live journal, which stays unchanged until the end. Example: with 10 earlier
    // entries, entry 12 replacing an installed "Game.exe" loses its copy and its line, while entry
    // 13 replacing a player's own file is carried over.
    InstallJournal kept;
    // One past any valid index, so it means "not found" in the test below.
    std::size_t replacedFolderAt = entries.size();
    for (std::size_t at = 0; at < entries.size(); ++at) {
        const InstallJournal::Entry& entry = entries[at];
        if (at >= context.earlierEntries && entry.kind == InstallJournal::Kind::Replaced &&
            context.journal.Installed(entry.place, entry.path, at)) {
            context.root->RemoveFile(entry.backup);
            continue;
        }
        if (at >= context.earlierEntries && entry.kind == InstallJournal::Kind::Folder &&
            entry.place == InstallJournal::Place::Install && entry.path == InstallJournal::kReplacedFolder) {
            // An index into `kept`, not into `entries`: the two drift apart once a line has been
            // dropped.
            replacedFolderAt = kept.Entries().size();
        }
        kept.Add(entry);
    }
    // No line was dropped, so no copy was removed and the saved journal is still right.
    if (kept.Entries().size() == entries.size()) {
        return;
    }
    // The folder of kept files, when this run made it for nothing else.
    if (replacedFolderAt < kept.Entries().size() &&
        context.root->RemoveFolder(InstallJournal::kReplacedFolder)) {
        InstallJournal without;
        for (std::size_t at = 0; at < kept.Entries().size(); ++at) {
            if (at != replacedFolderAt) {
                without.Add(kept.Entries()[at]);
            }
        }
        kept = without;
    }
    context.journal = kept;
    context.journal.Save(*context.root);
}

}  // namespace

bool MenuHasManual(const InstallSettings& settings)
{
    // A manual is a document the menu opens: a page, a PDF, a help file or a text.
    static const char* const kDocuments[] = {".htm", ".html", ".pdf", ".chm", ".txt"};
    // Judged by the ending of the target alone, in any ASCII case: "Manual.PDF" counts, but a
    // target that is just ".pdf" does not, since something must stand before the ending.
    for (const ShortcutEntry& shortcut : settings.menuShortcuts) {
        std::string target = PathLowerAscii(shortcut.target);
        for (const char* extension : kDocuments) {
            std::size_t length = std::strlen(extension);
            if (target.size() > length && target.compare(target.size() - length, length, extension) == 0) {
                return true;
            }
        }
    }
    return false;
}

// Does the whole install on the worker thread, in an order that matters: information folder and
// journal first, then files, uninstaller, menu, desktop and store entries. It stops at the first
// failure without undoing anything; RunInstall rolls back after joining the thread.
bool InstallThread(InstallContext& context)
{
    platform::RootedFolder root;
    if (!root.Open(context.installFolder)) {
        return ReportInstallError(context, "インストール情報フォルダ【 %s 】\nの作成に失敗しました"_sj,
                                  EngineToShownPath(PathJoin(context.installFolder, kInfoFolder)).c_str());
    }
    context.root = &root;
    // Clears the pointer on every return, because `root` lives on this function's stack. Declared
    // after `root`, it is destroyed before it. RollbackInstall therefore runs with `context.root`
    // null.
    struct Reset {
        InstallContext& context;
        ~Reset() { context.root = nullptr; }
    } reset{context};

    // Installing again over an earlier install adds to its journal, so that the
    // uninstaller still removes what the earlier run made and puts back what
    // this run replaces; a rollback undoes this run's part only.
    InstallJournal earlier;
    // Loaded into a separate object, so that a journal that cannot be read leaves the context's
    // own untouched.
    if (root.Inspect(InstallJournal::kFileName).exists && earlier.Load(root)) {
        context.journal = earlier;
    }
    // The line between earlier runs and this one: entries from this index on belong to this run.
    // It has to be taken before the first Record call below.
    context.earlierEntries = context.journal.Entries().size();
    if (!MakeInstallFolders(context, kInfoFolder)) {
        return ReportInstallError(context, "インストール情報フォルダ【 %s 】\nの作成に失敗しました"_sj,
                                  EngineToShownPath(PathJoin(context.installFolder, kInfoFolder)).c_str());
    }
    context.journal.Save(root);
    // The zeros turn off the size and checksum tests and keep these files out of the overall
    // percentage.
    if (!CopyInstallFile(context.settingsFilePath, context, PathJoin(kInfoFolder, "Installer.ini"), 0, 0,
                         0) ||
        !CopyInstallFile(context.fileListPath, context, PathJoin(kInfoFolder, "InstallFiles.ini"), 0, 0, 0)) {
        return false;
    }
    if (!WriteSaveFolderSetting(context, kInfoFolder)) {
        return ReportInstallError(context, "セーブフォルダ設定ファイルの作成に失敗しました"_sj);
    }
    // The game's data is looked for in "InstallData" below the current folder, so the current
    // folder must still be the setup's own when the thread gets here.
    if (!CopyInstallFiles(PathJoin(GetCurrentFolder(), "InstallData"), context, context.fileList)) {
        return false;
    }
    std::string uninstaller;
    if (NeedsOwnUninstaller(context, uninstaller)) {
        std::string folder = PathFolderPart(uninstaller);
        if ((!folder.empty() && !MakeInstallFolders(context, folder)) ||
            !CopyInstallFile(platform::GetSetupProgramPath(), context, uninstaller, 0, 0, 0)) {
            return ReportInstallError(context, "アンインストーラの作成に失敗しました"_sj);
        }
    }
    if (!CreateFolderTree(GetCommonProgramsFolder()) ||
        !CreateShortcutFolder(context, InstallJournal::Place::Menu, context.settings.makerMenuName)) {
        return ReportInstallError(context, "プログラムメニューのメーカーフォルダの作成に失敗しました"_sj);
    }
    // "Maker\Game", or just "Game" when no maker name is set.
    std::string gameMenu = context.settings.makerMenuName.empty()
                               ? context.settings.gameName
                               : PathJoin(context.settings.makerMenuName, context.settings.gameName);
    if (!CreateShortcutFolder(context, InstallJournal::Place::Menu, gameMenu)) {
        return ReportInstallError(context, "プログラムメニューのゲームフォルダの作成に失敗しました"_sj);
    }
    if (!CreateMenuShortcuts(gameMenu, context) || !CreateMenuFolder(gameMenu, context)) {
        return ReportInstallError(context, "ショートカットファイルの作成に失敗しました"_sj);
    }
    if (context.desktopShortcuts && !CreateDesktopShortcuts(context)) {
        return ReportInstallError(context, "デスクトップショートカットファイルの作成に失敗しました"_sj);
    }
    if (!RegisterInstallPath(context)) {
        return ReportInstallError(context, "レジストリの登録に失敗しました"_sj);
    }
    if (!RegisterUninstallEntry(context)) {
        return ReportInstallError(context, "「プログラムの追加と削除」への登録に失敗しました"_sj);
    }
    // Must stay the last step. It deletes copies that a rollback would need, so nothing that can
    // fail may follow it.
    LetGoOfReplacedGameFiles(context);
    return true;
}

// Expects the chosen parent folder in `context.installFolder` and appends the game's folder name
// to it: "C:\Games" becomes "C:\Games\Foo". Set the folder anew before another call, or the name
// is appended twice. Any answer but yes ends the install before the thread starts and before
// anything is journaled.
bool StartInstall(bool desktopShortcuts, std::int32_t saveFolderMode, InstallContext& context,
                  DialogWindow* owner)
{
    context.owner = owner;
    context.desktopShortcuts = desktopShortcuts;
    context.saveFolderMode = saveFolderMode;
    context.installFolder = PathJoin(context.installFolder, context.settings.gameFolderName);
    context.installFolder = PathRemoveSeparator(context.installFolder);
    if (IsExistingFolder(context.installFolder)) {
        if (AskInstallerYesNo(
                "インストールフォルダ【 %s 】\nが既に存在します。上書きしてもよろしいですか？"_sj,
                EngineToShownPath(context.installFolder).c_str()) != kAnswerYes) {
            return ReportInstallError(context, "インストールを中止しました"_sj);
        }
    } else {
        if (AskInstallerYesNo("インストールフォルダ【 %s 】\nが存在しません。作成してもよろしいですか？"_sj,
                              EngineToShownPath(context.installFolder).c_str()) != kAnswerYes) {
            return ReportInstallError(context, "インストールを中止しました"_sj);
        }
        if (!CreateFolderTree(context.installFolder)) {
            return ReportInstallError(context, "インストールフォルダ【 %s 】\nの作成に失敗しました"_sj,
                                      EngineToShownPath(context.installFolder).c_str());
        }
    }
    // Drops a stop request left from before, which would otherwise end the new run at its first
    // check.
    context.stopRequested = false;
    // Assigning to a std::thread that is still joinable ends the program, so an earlier thread is
    // joined first.
    if (context.installThread.joinable()) {
        context.installThread.join();
    }
    // Running before the thread does anything, so that every failure of the thread is collected.
    context.threadRunning = true;
    try {
        context.installThread = std::thread([&context] {
            // The result can be ignored because each failing path has reported its error to the
            // context. The flag is cleared only after InstallThread has returned.
            InstallThread(context);
            context.threadRunning = false;
        });
    } catch (const std::system_error&) {
        context.threadRunning = false;
        return ReportInstallError(context, "スレッドの作成に失敗しました"_sj);
    }
    return true;
}

// Gives true only for a complete install. `context` is used by reference on the worker thread and
// must live until the join below.
bool RunInstall(DialogWindow& owner, InstallContext& context, bool desktopShortcuts,
                std::int32_t saveFolderMode)
{
    if (!StartInstall(desktopShortcuts, saveFolderMode, context, &owner)) {
        return false;
    }
    CProgressDlg progress(context);
    GetDialogRunner().RunModal(ProgressDialogTemplate(), progress, &owner);
    // The dialog may be closed before the thread has ended; the error text and the journal are
    // final only after this join.
    if (context.installThread.joinable()) {
        context.installThread.join();
    }
    std::string errors = context.errorText.Get();
    if (errors.empty()) {
        if (MenuHasManual(context.settings)) {
            ShowInstallerMessage(
                "インストールを完了しました\r\n\r\n※プレイングマニュアルは、スタートメニューより閲覧出来ます"_sj);
        } else {
            ShowInstallerMessage("インストールを完了しました"_sj);
        }
        return true;
    }
    // Undone before the message appears, so the player reads it with the rollback finished. The
    // text was fetched earlier and shows what made the install fail.
    RollbackInstall(context);
    // Passed through "%s" because the text contains file paths, where a percent sign would be read
    // as a format.
    ShowInstallerMessage("%s", errors.c_str());
    return false;
}
