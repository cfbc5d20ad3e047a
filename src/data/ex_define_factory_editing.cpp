// Editing a definition set by path: what the "EXWriter" library builds sets with.
#include <algorithm>

#include "data/ex_define_factory.h"
#include "data/ex_define_table.h"
#include "data/ex_path.h"

namespace exfile {

namespace {

constexpr std::int32_t kMadeLine = -1;

// None when the path is empty or has an empty part, so no walk starts that
// would have to be undone half way.
bool SplitWholePath(const std::string& path, std::vector<std::string>& parts)
{
    parts = SplitPath(path);
    return std::none_of(parts.begin(), parts.end(), [](const std::string& part) { return part.empty(); });
}

bool StartsWith(const std::vector<std::string>& path, const std::vector<std::string>& prefix)
{
    // The size test comes first because std::equal reads as many elements of path as prefix has. A
    // path also starts with itself: a.b.c and a.b both start with a.b, while a does not.
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

// A one-part path goes straight to the map and leaves a definition it finds as it is. Longer paths
// pass through the tree, where an existing value of the node is kept, so the Append methods can
// call this again for each element they add.
CDefineData* CDefineDataFactory::GetOrCreateByPath(const std::string& path)
{
    std::vector<std::string> parts;
    if (!SplitWholePath(path, parts)) {
        return nullptr;
    }
    if (parts.size() == 1) {
        return GetOrCreate(parts.front(), kMadeLine);
    }
    CDefineDataTree* node = CreateTreePath(path);
    if (node == nullptr) {
        return nullptr;
    }
    node->ClearChildren();
    return node->ValueOnDemand(kMadeLine);
}

// Walks down from the root of the definition and adds the nodes that are missing. The parts are
// checked before the first of them is created, since nothing here undoes a half-made path.
CDefineDataTree* CDefineDataFactory::CreateTreePath(const std::string& path)
{
    std::vector<std::string> parts;
    if (!SplitWholePath(path, parts)) {
        return nullptr;
    }
    CDefineData* definition = GetOrCreate(parts.front(), kMadeLine);
    definition->SetType(kTypeTree);
    CDefineDataTree* node = definition->TreeOnDemand();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        CDefineDataTree* child = node->FindChild(parts[i]);
        if (child == nullptr) {
            // A node that gets its first child by this walk stops being a value. For a.b.c where
            // a.b holds a value, that value is dropped and c is added under b; if c is there
            // already, b is left alone.
            node->DestroyValue();
            child = node->AddChild(parts[i]);
        }
        node = child;
    }
    return node;
}

bool CDefineDataFactory::RemoveByPath(const std::string& path)
{
    std::vector<std::string> parts;
    if (!SplitWholePath(path, parts)) {
        return false;
    }
    if (parts.size() == 1) {
        return Remove(parts.front());
    }
    // An unknown path arrives as null, which RemoveTreeNode answers with false.
    return RemoveTreeNode(FindTreeNode(path.c_str()));
}

bool CDefineDataFactory::RemoveTreeNode(CDefineDataTree* node)
{
    if (node == nullptr) {
        return false;
    }
    // Read before the removal, which frees the node while its parent is still needed.
    CDefineDataTree* parent = node->GetParent();
    if (parent == nullptr) {
        // A moved definition carries its tree under another name, so the owner is
        // found by the tree itself.
        for (auto it = definitions_.begin(); it != definitions_.end(); ++it) {
            if (it->second->GetTree() == node) {
                // erase makes the iterator invalid, so the loop has to end here.
                definitions_.erase(it);
                return true;
            }
        }
        return false;
    }
    if (!parent->RemoveChildNode(node)) {
        return false;
    }
    if (parent->GetChildren().empty()) {
        return RemoveTreeNode(parent);
    }
    return true;
}

// Makes the target empty, swaps the content of the source into it and then removes the source
// path, which also takes parents left empty. Values swap through CDefineData, whole trees and
// branches through their nodes.
bool CDefineDataFactory::MoveDefinition(const std::string& from, const std::string& to)
{
    std::vector<std::string> fromParts;
    std::vector<std::string> toParts;
    if (!SplitWholePath(from, fromParts) || !SplitWholePath(to, toParts)) {
        return false;
    }
    // Decided before the target is made, because making it can retype a definition and drop values
    // on the way. A one-part target counts as existing whatever its type, a dotted one only if its
    // node is found.
    const bool toExists =
        toParts.size() == 1 ? Find(toParts.front()) != nullptr : FindTreeNode(to.c_str()) != nullptr;
    // A target inside the source would become its own descendant.
    if (toExists || StartsWith(toParts, fromParts)) {
        return false;
    }
    CDefineData* definition = nullptr;
    if (fromParts.size() == 1) {
        definition = Find(fromParts.front());
    } else if (const CDefineDataTree* node = FindTreeNode(from.c_str()); node != nullptr) {
        definition = node->GetValue();
    }
    CDefineDataTree* source = nullptr;
    if (definition != nullptr && definition->GetType() != kTypeTree) {
        CDefineData* target = GetOrCreateByPath(to);
        CDefineData* moved = GetOrCreateByPath(from);
        if (target == nullptr || moved == nullptr || !target->Swap(moved)) {
            RemoveByPath(to);
            return false;
        }
        return RemoveByPath(from);
    }
    if (definition != nullptr && fromParts.size() == 1) {
        source = definition->TreeOnDemand();
    } else {
        // Covers a branch without a value as well as a missing source; the latter ends here,
        // before the target path is made.
        source = FindTreeNode(from.c_str());
        if (source == nullptr) {
            return false;
        }
    }
    CDefineDataTree* target = CreateTreePath(to);
    if (target == nullptr || !target->Swap(source)) {
        // The target may be null, which RemoveTreeNode accepts. Otherwise the new node goes again,
        // along with parents left empty.
        RemoveTreeNode(target);
        return false;
    }
    return RemoveByPath(from);
}

bool CDefineDataFactory::SetIntValue(CDefineData* definition, std::int32_t value)
{
    if (definition == nullptr) {
        return false;
    }
    definition->SetInt(value);
    return true;
}

// Adds one element per call and relies on SetType leaving the elements of an existing array in
// place. The elements already there are not checked, so int, float and string calls can mix in one
// array.
bool CDefineDataFactory::AppendArrayInt(const std::string& path, std::int32_t value)
{
    CDefineData* definition = GetOrCreateByPath(path);
    if (definition == nullptr) {
        return false;
    }
    definition->SetType(kTypeArray);
    definition->ArrayOnDemand()->AddElement(kMadeLine)->SetInt(value);
    return true;
}

bool CDefineDataFactory::AppendArrayFloat(const std::string& path, float value)
{
    CDefineData* definition = GetOrCreateByPath(path);
    if (definition == nullptr) {
        return false;
    }
    definition->SetType(kTypeArray);
    definition->ArrayOnDemand()->AddElement(kMadeLine)->SetFloat(value);
    return true;
}

bool CDefineDataFactory::AppendArrayString(const std::string& path, const std::string& value)
{
    CDefineData* definition = GetOrCreateByPath(path);
    if (definition == nullptr) {
        return false;
    }
    definition->SetType(kTypeArray);
    definition->ArrayOnDemand()->AddElement(kMadeLine)->SetString(value);
    return true;
}

bool CDefineDataFactory::AddColumn(const std::string& path, const std::string& column, std::int32_t type,
                                   bool key)
{
    // The path is made and typed as a table before the column is looked at, so a refused key still
    // leaves a table behind.
    CDefineData* definition = GetOrCreateByPath(path);
    if (definition == nullptr) {
        return false;
    }
    definition->SetType(kTypeTable);
    CFormatDataList& formats = definition->TableOnDemand()->GetFormats();
    // Tested before GetOrAdd, so a refusal leaves the columns as they were. The test covers this
    // column too: adding the key column again with key set also gives false.
    if (key && formats.HasKey()) {
        return false;
    }
    CFormatData* format = formats.GetOrAdd(column);
    // A column already known by name keeps its position but takes the new type and key flag, so
    // adding the key column again with key false clears its flag.
    format->SetType(type);
    format->SetKey(key);
    return true;
}

bool CDefineDataFactory::AddIntColumn(const std::string& path, const std::string& column, bool key)
{
    return AddColumn(path, column, kTypeInt, key);
}

bool CDefineDataFactory::AddFloatColumn(const std::string& path, const std::string& column)
{
    return AddColumn(path, column, kTypeFloat, false);
}

bool CDefineDataFactory::AddStringColumn(const std::string& path, const std::string& column, bool key)
{
    return AddColumn(path, column, kTypeString, key);
}

CDefineData* CDefineDataFactory::AppendCell(const std::string& path, const CFormatData*& column)
{
    CDefineData* definition = GetOrCreateByPath(path);
    // Unlike the array calls this does not retype, so AddColumn has to make the path a table
    // first.
    if (definition == nullptr || definition->GetType() != kTypeTable) {
        return nullptr;
    }
    CDefineDataTable& table = *definition->TableOnDemand();
    const std::int32_t columns = table.GetFormats().GetCount();
    CDefineDataArray* row = table.CountRows() > 0 ? table.GetRow(table.CountRows() - 1) : nullptr;
    // The cell count alone decides the place. With 3 columns, calls 1 to 3 fill row 0 and call 4
    // starts row 1. Without columns each cell gets a row of its own, since 0 >= 0.
    if (row == nullptr || row->GetCount() >= columns) {
        row = table.AddRow();
    }
    // Taken before AddElement, while the cell count of the row is still the index of the new cell.
    column = table.GetFormats().GetFormat(row->GetCount());
    return row->AddElement(kMadeLine);
}

bool CDefineDataFactory::AppendTableInt(const std::string& path, std::int32_t value)
{
    const CFormatData* column = nullptr;
    CDefineData* cell = AppendCell(path, column);
    if (cell == nullptr) {
        return false;
    }
    // Stored before the column is checked, so false can mean that there is no cell or that the
    // cell sits under a column of another type.
    cell->SetInt(value);
    return column != nullptr && column->GetType() == kTypeInt;
}

bool CDefineDataFactory::AppendTableFloat(const std::string& path, float value)
{
    const CFormatData* column = nullptr;
    CDefineData* cell = AppendCell(path, column);
    if (cell == nullptr) {
        return false;
    }
    cell->SetFloat(value);
    return column != nullptr && column->GetType() == kTypeFloat;
}

bool CDefineDataFactory::AppendTableString(const std::string& path, const std::string& value)
{
    const CFormatData* column = nullptr;
    CDefineData* cell = AppendCell(path, column);
    if (cell == nullptr) {
        return false;
    }
    cell->SetString(value);
    return column != nullptr && column->GetType() == kTypeString;
}

}  // namespace exfile
