/*
 * Gathers 3-D definitions from a loose folder, archive entries and texts given at run time into
 * one reader list, registered under a fixed reader number. The folder is scanned before the
 * archive, since the archive scan skips each key the first reader already answers for. Lookups go
 * through the list, while additions go to one of the readers behind it.
 */
#include "engine3d/scene/lumbo_ex_definitions.h"

#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/main_ex_file.h"
#include "data/qpa_file.h"
#include "engine3d/core/engine_error.h"

using namespace sjis::literals;

namespace lumboengine {

namespace {

// What the reader answers for a folder key that has a definition.
constexpr int32_t kFolderType = 6;

}  // namespace

CLumboEXDefinitions::CLumboEXDefinitions(IQPAFile* archive, const std::string& folder, EntryReader readEntry)
    : readEntry_(std::move(readEntry)), list_(new exfile::CEXReaderList()), first_(new CLumboEXReader(folder))
{
    // With an empty folder texts_ stays null, which is what makes AddText answer null later.
    if (!folder.empty()) {
        first_->ScanFolder();
        list_->AddReaderLast(first_.Get());
        texts_.Reset(new CLumboEXReader());
        list_->AddReaderLast(texts_.Get());
    } else {
        list_->AddReaderLast(first_.Get());
    }
    ScanArchive(archive);
    // Registered last, so the list is already filled when others can reach it.
    MainEXFile::AddReader(MainEXFile::k3DReaderNumber, common::CInterfacePtr<IEXReader>::Share(list_.Get()));
}

CLumboEXDefinitions::~CLumboEXDefinitions()
{
    // Another set may have taken the number since; clearing it blindly would drop that set's list.
    if (MainEXFile::GetReader(MainEXFile::k3DReaderNumber).Get() == static_cast<IEXReader*>(list_.Get())) {
        MainEXFile::AddReader(MainEXFile::k3DReaderNumber, {});
    }
}

bool CLumboEXDefinitions::Reload()
{
    return first_->Reload();
}

void CLumboEXDefinitions::ScanArchive(IQPAFile* archive)
{
    if (archive == nullptr || !readEntry_) {
        return;
    }
    const int32_t count = archive->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        common::CStringWrapper found;
        archive->GetName(&found, i);
        const std::string& name = found.GetString();
        const std::string extension = common::ToLower(common::GetExtension(name));
        if (extension != "txtex" && extension != "txt") {
            continue;
        }
        const std::string key = CLumboEXReader::FolderKeyOf({}, name);
        if (first_->GetType(key.c_str()) == kFolderType) {
            continue;
        }
        // The suffix follows the whole name: "a/b.txt" is read as "a/b.txt.ex".
        const std::string compiled = name + ".ex";
        common::CInterfacePtr<IMemory> block;
        // A failed read is reported and costs only this entry; the scan goes on.
        if (!readEntry_(compiled, block)) {
            ReportEngineError("EXデータ【 "_sj + compiled + " 】の取得に失敗しました"_sj);
            continue;
        }
        // An empty block adds nothing, so the key stays free for a later entry of the same folder.
        if (block && block->GetSize() > 0) {
            first_->AddBinary(key, block->GetData(), static_cast<size_t>(block->GetSize()));
        }
    }
}

IEXTreeReader* CLumboEXDefinitions::AddText(const std::string& key, const std::string& text)
{
    if (!texts_ || !texts_->AddText(key, text)) {
        return nullptr;
    }
    return list_->FindEntry(key.c_str());
}

IEXTreeReader* CLumboEXDefinitions::FindEntry(const std::string& name)
{
    return list_->FindEntry(name.c_str());
}

}  // namespace lumboengine
