/*
 * Answers lookups from several readers as if they were one, with earlier entries hiding later
 * ones. Single values are answered by the first reader that has the path, found by FindHolder;
 * trees, tables and arrays come from the first reader whose own lookup succeeds, through
 * FirstFound. Counts and indexed names instead run over all readers joined end to end, so they
 * must visit the readers in the same order.
 */
#include "data/ex_reader_list.h"

#include <algorithm>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"

namespace exfile {

namespace {

// The two interfaces are unrelated types, so this casts across the object. A null reader or one
// without a tree side gives null, which each caller skips.
IEXTreeReader* TreeSide(IEXReader* reader)
{
    return dynamic_cast<IEXTreeReader*>(reader);
}

}  // namespace

common::CInterfacePtr<IEXReaderList> CreateReaderList()
{
    return common::CInterfacePtr<IEXReaderList>(new CEXReaderList());
}

bool CEXReaderList::Reload()
{
    // A failing reader does not stop the loop; the ones after it are still reloaded.
    for (const auto& entry : readers_) {
        IEXReader* reader = entry.Get();
        if (reader != nullptr && !reader->Reload()) {
            usernotice::Error("外部定義ファイルの解析に失敗しました。"_sj);
        }
    }
    return true;
}

bool CEXReaderList::AppendEmptyEntryNames(IVMArray* array, const char* path)
{
    if (path == nullptr) {
        return false;
    }
    // At the top level the names of all readers are gathered, so a name held by two readers is
    // appended twice. Single results are ignored and even an empty list gives true.
    if (path[0] == '\0') {
        for (const auto& entry : readers_) {
            if (IEXReader* reader = entry.Get(); reader != nullptr) {
                reader->AppendEmptyEntryNames(array, path);
            }
        }
        return true;
    }
    // Stops at the first reader that succeeds: for a nested path the front reader's names are used
    // alone, not joined with those of later ones.
    return std::any_of(readers_.begin(), readers_.end(), [&](const auto& entry) {
        IEXReader* reader = entry.Get();
        return reader != nullptr && reader->AppendEmptyEntryNames(array, path);
    });
}

bool CEXReaderList::AppendValueEntryNames(IVMArray* array, const char* path)
{
    if (path == nullptr) {
        return false;
    }
    // Gathers from all readers at the top level and takes the first success below it, as for the
    // empty entries.
    if (path[0] == '\0') {
        for (const auto& entry : readers_) {
            if (IEXReader* reader = entry.Get(); reader != nullptr) {
                reader->AppendValueEntryNames(array, path);
            }
        }
        return true;
    }
    return std::any_of(readers_.begin(), readers_.end(), [&](const auto& entry) {
        IEXReader* reader = entry.Get();
        return reader != nullptr && reader->AppendValueEntryNames(array, path);
    });
}

bool CEXReaderList::AddReaderFirst(IEXReader* reader)
{
    if (reader == nullptr) {
        return false;
    }
    // The same reader may be added more than once; RemoveReader then takes out all its entries.
    readers_.push_front(common::CInterfacePtr<IEXReader>::Share(reader));
    return true;
}

bool CEXReaderList::AddReaderLast(IEXReader* reader)
{
    if (reader == nullptr) {
        return false;
    }
    readers_.push_back(common::CInterfacePtr<IEXReader>::Share(reader));
    return true;
}

void CEXReaderList::RemoveReader(IEXReader* reader)
{
    // Released only after the entries are out, so a reader whose last reference
    // goes here cannot see the list half changed.
    std::deque<common::CInterfacePtr<IEXReader>> kept;
    std::deque<common::CInterfacePtr<IEXReader>> removed;
    // Entries that stay keep their order. A null argument matches nothing, since both add methods
    // refuse null.
    for (auto& entry : readers_) {
        (entry.Get() == reader ? removed : kept).push_back(std::move(entry));
    }
    readers_.swap(kept);
}

// The choice rests on existence alone, not on type. If the front reader holds a string at a path
// and a later one an integer, GetInt still asks the front reader.
IEXTreeReader* CEXReaderList::FindHolder(const char* path)
{
    for (const auto& entry : readers_) {
        IEXTreeReader* tree = TreeSide(entry.Get());
        if (tree != nullptr && tree->Exists(path)) {
            return tree;
        }
    }
    return nullptr;
}

std::int32_t CEXReaderList::GetType(const char* path)
{
    IEXTreeReader* tree = FindHolder(path);
    return tree == nullptr ? 0 : tree->GetType(path);
}

bool CEXReaderList::Exists(const char* path)
{
    return FindHolder(path) != nullptr;
}

std::int32_t CEXReaderList::GetInt(const char* path, std::int32_t defaultValue)
{
    IEXTreeReader* tree = FindHolder(path);
    return tree == nullptr ? defaultValue : tree->GetInt(path, defaultValue);
}

float CEXReaderList::GetFloat(const char* path, float defaultValue)
{
    IEXTreeReader* tree = FindHolder(path);
    return tree == nullptr ? defaultValue : tree->GetFloat(path, defaultValue);
}

void CEXReaderList::GetString(IString* out, const char* path, const char* defaultValue)
{
    if (out == nullptr) {
        return;
    }
    IEXTreeReader* tree = FindHolder(path);
    if (tree == nullptr) {
        out->SetText(defaultValue == nullptr ? "" : defaultValue);
        return;
    }
    tree->GetString(out, path, defaultValue);
}

std::int32_t CEXReaderList::GetEmptyEntryCount()
{
    // Names present in several readers count once for each, which keeps the total in step with the
    // indexes GetEmptyEntryName accepts.
    std::int32_t count = 0;
    for (const auto& entry : readers_) {
        if (IEXTreeReader* tree = TreeSide(entry.Get()); tree != nullptr) {
            count += tree->GetEmptyEntryCount();
        }
    }
    return count;
}

std::int32_t CEXReaderList::GetValueEntryCount()
{
    std::int32_t count = 0;
    for (const auto& entry : readers_) {
        if (IEXTreeReader* tree = TreeSide(entry.Get()); tree != nullptr) {
            count += tree->GetValueEntryCount();
        }
    }
    return count;
}

bool CEXReaderList::GetEmptyEntryName(IString* out, std::int32_t index)
{
    for (const auto& entry : readers_) {
        IEXTreeReader* tree = TreeSide(entry.Get());
        if (tree == nullptr) {
            continue;
        }
        const std::int32_t count = tree->GetEmptyEntryCount();
        // The index is made relative to each reader in turn: with counts 2 and 3, index 3 becomes
        // 1 and picks the second entry of the second reader. A negative index goes unchanged to
        // the first tree reader.
        if (count > index) {
            return tree->GetEmptyEntryName(out, index);
        }
        index -= count;
    }
    return false;
}

bool CEXReaderList::GetValueEntryName(IString* out, std::int32_t index)
{
    for (const auto& entry : readers_) {
        IEXTreeReader* tree = TreeSide(entry.Get());
        if (tree == nullptr) {
            continue;
        }
        const std::int32_t count = tree->GetValueEntryCount();
        if (count > index) {
            return tree->GetValueEntryName(out, index);
        }
        // Uses up this reader's share of the joined index; running out of readers gives false.
        index -= count;
    }
    return false;
}

// Unlike FindHolder, this asks for the wanted kind directly. A front reader that has the path as a
// plain value is passed over, and a later reader's table or array at that path is found.
template <class Lookup>
auto CEXReaderList::FirstFound(Lookup lookup) -> decltype(lookup(static_cast<IEXTreeReader*>(nullptr)))
{
    for (const auto& entry : readers_) {
        IEXTreeReader* tree = TreeSide(entry.Get());
        if (auto* found = tree == nullptr ? nullptr : lookup(tree); found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

IEXTreeReader* CEXReaderList::FindEntry(const char* path)
{
    return FirstFound([path](IEXTreeReader* tree) { return tree->FindEntry(path); });
}

// The pointer comes straight from the reader that answered, and the list adds no reference for it.
IEXTreeReader* CEXReaderList::FindChildEntry(const char* name)
{
    return FirstFound([name](IEXTreeReader* tree) { return tree->FindChildEntry(name); });
}

IEXTableReader* CEXReaderList::GetTable(const char* path)
{
    return FirstFound([path](IEXTreeReader* tree) { return tree->GetTable(path); });
}

IEXArrayReader* CEXReaderList::GetArray(const char* path)
{
    return FirstFound([path](IEXTreeReader* tree) { return tree->GetArray(path); });
}

}  // namespace exfile
