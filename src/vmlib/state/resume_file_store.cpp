/*
 * Routes each resume file by its name: names with the memory prefix go to a map of raw bytes, all
 * others to the save folder, packed or plain as the caller asks. For memory names the packed flag
 * has no effect. CopyResumeFile and WriteMemoryDump work through the same store, so either side of
 * a copy may be in memory or on disk.
 */
#include "vmlib/state/resume_file_store.h"

#include "base/memory.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "vmlib/savedata/save_data.h"
#include "vmlib/state/packed_file.h"

namespace ryn3vm {

bool CResumeFileStore::IsMemoryName(const std::string& name)
{
    // The subtraction leaves out the terminating zero. A name shorter than the prefix compares as
    // different, and the bare prefix itself counts as a memory name.
    return name.compare(0, sizeof(kMemoryPrefix) - 1, kMemoryPrefix) == 0;
}

bool CResumeFileStore::Write(const std::string& name, const memory::CFastMemory& stream, bool packed)
{
    return WriteBytes(name, stream.GetData(), stream.GetPosition(), packed);
}

bool CResumeFileStore::WriteBytes(const std::string& name, const std::uint8_t* data, std::int32_t size,
                                  bool packed)
{
    if (size < 0 || (data == nullptr && size > 0)) {
        return false;
    }
    if (IsMemoryName(name)) {
        std::vector<std::uint8_t>& bytes = m_files[name];
        bytes.assign(data, data + size);
        return true;
    }
    if (packed) {
        return m_packed.Write(name, data, size);
    }
    return savedata::WriteSaveFile(name, data, size);
}

bool CResumeFileStore::Read(const std::string& name, memory::CFastMemory& stream, bool packed)
{
    if (IsMemoryName(name)) {
        const auto found = m_files.find(name);
        if (found == m_files.end()) {
            return false;
        }
        return stream.Assign(found->second.data(), static_cast<std::int32_t>(found->second.size()));
    }
    if (!packed) {
        return savedata::ReadSaveFileToMemory(name, stream);
    }
    // Unpacked into a separate block, so a file that fails partway leaves the caller's stream as
    // it was.
    memory::CFastMemory unpacked;
    if (!m_packed.Read(name, unpacked) || unpacked.GetSize() <= 0) {
        return false;
    }
    stream = std::move(unpacked);
    return true;
}

bool CResumeFileStore::Exists(const std::string& name)
{
    if (IsMemoryName(name)) {
        return m_files.count(name) != 0;
    }
    return savedata::SaveFileExists(name);
}

bool CResumeFileStore::Delete(const std::string& name)
{
    if (IsMemoryName(name)) {
        m_files.erase(name);
        return true;
    }
    return savedata::DeleteSaveFile(name);
}

bool CopyResumeFile(CResumeFileStore& store, const std::string& destination, const std::string& source)
{
    const bool packed = CResumeFileStore::IsMemoryName(destination) || CResumeFileStore::IsMemoryName(source);
    memory::CFastMemory stream;
    // The length is the stream's size, because its position is 0 after Read and the stream
    // overload of Write would store nothing.
    return store.Read(source, stream, packed) &&
           store.WriteBytes(destination, stream.GetData(), stream.GetSize(), packed);
}

bool WriteMemoryDump(CResumeFileStore& store)
{
    if (!store.Exists(kMemoryDumpName) || !CopyResumeFile(store, kMemoryDumpFile, kMemoryDumpName)) {
        return false;
    }
    // Reached only once the copy has been written, so the player is not told of a dump that
    // failed.
    usernotice::ShowMessage(
        "セーブフォルダに「ダンプファイル_メモリ.qsv／ダンプファイル_ストレージ.qsv」を出力しています。\n"_sj
        "このデータはエラーが発生する直前のレジュームセーブデータです。\n"_sj
        "このデータと、実行中のゲームを実行フォルダごとチームのプログラマに提出してください。\n\n"_sj
        "※ ゲームを再起動するとダンプファイルが上書きされてしまいます。注意してください。"_sj);
    return true;
}

}  // namespace ryn3vm
