/*
 * Loads external definitions into a set the caller passes in, from a binary or text file, a folder
 * of texts, or bytes in memory. Each load first remembers its source, so that Reload can repeat
 * it, then hands the data to the binary or text analyser. The log is shared by all loads: the
 * failure headline is written before the analyser runs, is printed if it fails and is cleared if
 * it succeeds.
 */
#include "data/ex_analyser.h"

#include <vector>

#include "base/file.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/ex_binary_analyser.h"
#include "data/ex_binary_format.h"
#include "data/ex_log.h"
#include "data/ex_text_analyser.h"
#include "platform/host_fs.h"

namespace exfile {

namespace {

constexpr auto& kBinaryFailure = "外部定義バイナリファイルの解析に失敗しました。"_sj;

}  // namespace

void CEXAnalyser::Remember(ESource source, const std::string& path)
{
    source_ = source;
    sourcePath_ = path;
}

bool CEXAnalyser::LoadBinaryFile(CDefineDataFactory& set, const std::string& path)
{
    Remember(ESource::BinaryFile, path);
    // A missing file counts as success and adds nothing. Its path is already remembered, so a
    // later Reload finds the file if it has appeared by then.
    if (!filesystem::FileExists(path)) {
        return true;
    }
    log_.clear();
    std::vector<std::uint8_t> bytes;
    // The size is tested first, so a file over the limit is never read into memory. Both failures
    // give the same message.
    if (filesystem::GetFileSize(path) > kMaxUnpackedSize || !filesystem::ReadFileToVector(path, bytes)) {
        AppendLogLine(log_, common::Format("外部定義ファイル【%s】の読み込みに失敗しました。"_sj,
                                           platform::ShownHostPath(path)));
        PrintLog(log_);
        return false;
    }
    log_.clear();
    AppendLogLine(log_, kBinaryFailure);
    CEXBinaryAnalyser analyser(log_);
    if (!analyser.Analyse(set, bytes.data(), bytes.size())) {
        PrintLog(log_);
        return false;
    }
    log_.clear();
    return true;
}

bool CEXAnalyser::LoadBinaryBytes(CDefineDataFactory& set, const std::uint8_t* data, std::size_t size)
{
    // Bytes in memory cannot be fetched again, so the source becomes None and Reload does nothing.
    Remember(ESource::None, std::string());
    log_.clear();
    AppendLogLine(log_, kBinaryFailure);
    CEXBinaryAnalyser analyser(log_);
    if (!analyser.Analyse(set, data, size)) {
        PrintLog(log_);
        return false;
    }
    log_.clear();
    return true;
}

bool CEXAnalyser::LoadTextFolder(CDefineDataFactory& set, const std::string& folder, IDebugFile* constants)
{
    // Kept for Reload, which passes the same pointer again; it must still be valid then.
    constants_ = constants;
    Remember(ESource::TextFolder, folder);
    // The first failing file ends the loop. What earlier files put into the set is not taken back
    // here.
    for (const std::string& path : filesystem::FindFilesRecursive(folder)) {
        if (!AnalyseTextFile(set, path)) {
            return false;
        }
    }
    return true;
}

bool CEXAnalyser::LoadTextFile(CDefineDataFactory& set, const std::string& path, IDebugFile* constants)
{
    constants_ = constants;
    Remember(ESource::TextFile, path);
    return AnalyseTextFile(set, path);
}

bool CEXAnalyser::AnalyseTextFile(CDefineDataFactory& set, const std::string& path)
{
    const std::string extension = common::GetExtension(path);
    // Files with other extensions are skipped as a success, so a folder may hold them, and the log
    // stays untouched.
    if (extension != "txtex" && extension != "txt") {
        return true;
    }
    log_.clear();
    AppendLogLine(log_, "外部定義ファイルの解析に失敗しました。"_sj);
    AppendLogLine(log_, "");
    AppendLogLine(log_, common::Format("■%s"_sj, platform::ShownHostPath(path)));
    CEXTextAnalyser analyser(log_);
    if (!analyser.AnalyseFile(path, set, constants_)) {
        PrintLog(log_);
        return false;
    }
    log_.clear();
    return true;
}

bool CEXAnalyser::LoadTextBytes(CDefineDataFactory& set, const std::uint8_t* data, std::size_t size,
                                IDebugFile* constants)
{
    constants_ = constants;
    Remember(ESource::None, std::string());
    log_.clear();
    AppendLogLine(log_, "外部定義ファイル【バイナリ】の解析に失敗しました。"_sj);
    CEXTextAnalyser analyser(log_);
    if (!analyser.AnalyseBytes(data, size, set, constants)) {
        PrintLog(log_);
        return false;
    }
    log_.clear();
    return true;
}

bool CEXAnalyser::Reload(CDefineDataFactory& set)
{
    // A copy, because the load assigns sourcePath_ through Remember while still using the path it
    // was given.
    const std::string path = sourcePath_;
    switch (source_) {
        case ESource::BinaryFile:
            return LoadBinaryFile(set, path);
        case ESource::TextFolder:
            return LoadTextFolder(set, path, constants_);
        case ESource::TextFile:
            return LoadTextFile(set, path, constants_);
        case ESource::None:
            return true;
    }
    return true;
}

std::string CEXAnalyser::TakeLog()
{
    std::string log;
    // The swap leaves log_ empty, so a second call gives "" until another load writes to it.
    log.swap(log_);
    return log;
}

}  // namespace exfile
