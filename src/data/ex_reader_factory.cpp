/*
 * Builds readers by handing a small load call to Make, which owns the new reader while the load
 * runs and decides between returning it and showing its log. The text variants first fetch the
 * debug-file interface and pass it on as the source of constants. CreateReaderFromMemory only
 * looks at the head of the bytes and then forwards to the binary or the text variant.
 */
#include "data/ex_reader_factory.h"

#include <cstring>
#include <functional>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "data/debug_file_interface.h"
#include "data/ex_binary_format.h"
#include "data/ex_reader_impl.h"

namespace exfile {

namespace {

IDebugFile* FindDebugFile()
{
    return static_cast<IDebugFile*>(common::QueryProvidedInterface(IID_IDebugFile));
}

common::CInterfacePtr<IEXReader> Make(const std::function<bool(CEXReader&)>& load)
{
    auto* reader = new CEXReader();
    // The holder takes over the reader before loading starts, so the failure path releases it by
    // returning, after its log has been shown.
    common::CInterfacePtr<IEXReader> holder(reader);
    if (!load(*reader)) {
        ShowAnalysisLog(holder);
        return {};
    }
    return holder;
}

}  // namespace

common::CInterfacePtr<IEXReader> CreateReaderFromBinaryFile(const std::string& path)
{
    return Make([&](CEXReader& reader) { return reader.LoadBinaryFile(path); });
}

common::CInterfacePtr<IEXReader> CreateReaderFromBinary(const std::uint8_t* data, std::size_t size)
{
    return Make([&](CEXReader& reader) { return reader.LoadBinary(data, size); });
}

common::CInterfacePtr<IEXReader> CreateReaderFromTextFolder(const std::string& folder)
{
    IDebugFile* constants = FindDebugFile();
    return Make([&](CEXReader& reader) { return reader.LoadTextFolder(folder, constants); });
}

common::CInterfacePtr<IEXReader> CreateReaderFromTextFile(const std::string& path)
{
    IDebugFile* constants = FindDebugFile();
    return Make([&](CEXReader& reader) { return reader.LoadTextFile(path, constants); });
}

common::CInterfacePtr<IEXReader> CreateReaderFromText(const std::uint8_t* data, std::size_t size)
{
    IDebugFile* constants = FindDebugFile();
    return Make([&](CEXReader& reader) { return reader.LoadText(data, size, constants); });
}

common::CInterfacePtr<IEXReader> CreateReaderFromMemory(const std::uint8_t* data, std::size_t size)
{
    // The signature test below reads bytes 8 to 11, so at least 12 bytes are needed. No reader
    // exists yet, so there is no analysis log to show.
    if (data == nullptr || size <= 11) {
        common::DebugOutput("空の外部定義バイナリファイルです\n"_sj);
        return {};
    }
    // Both marks must match; bytes 4 to 7 take no part in the choice.
    if (std::memcmp(data, kBinaryHeadTag, 4) == 0 && std::memcmp(data + 8, kBinarySignature, 4) == 0) {
        return CreateReaderFromBinary(data, size);
    }
    return CreateReaderFromText(data, size);
}

void ShowAnalysisLog(const common::CInterfacePtr<IEXReader>& reader)
{
    // A null pointer or another implementation of the interface gives null here and is ignored,
    // since only CEXReader has the analyser that keeps the log.
    auto* concrete = dynamic_cast<CEXReader*>(reader.Get());
    if (concrete == nullptr) {
        return;
    }
    usernotice::Error("外部定義の解析に失敗しました。\n===== ログ =====\n"_sj +
                      concrete->GetAnalyser().TakeLog());
}

}  // namespace exfile
