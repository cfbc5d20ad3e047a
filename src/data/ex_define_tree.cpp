/*
 * Stores a tree of named nodes, each with an optional value and children, and reads it by path. A
 * node owns its children in a list that keeps the order they were added, while a map from masked
 * name to node serves the lookups, so a change to one must be made in the other. Typed reads split
 * a dotted path, take one FindChild step per part and fall back to the caller's default when the
 * node or its value is missing. Swap and Merge move content between trees, and child nodes must
 * end up pointing at their new parent.
 */
#include "data/ex_define_tree.h"

#include <algorithm>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/ex_define_table.h"
#include "data/ex_log.h"
#include "data/ex_mask.h"
#include "data/ex_path.h"

namespace exfile {

namespace {

const char* OrEmpty(const char* text)
{
    return text == nullptr ? "" : text;
}

}  // namespace

CDefineDataTree::CDefineDataTree(const std::string& name, CDefineDataTree* parent)
    : name_(MaskString(name)), parent_(parent)
{
}

// Defined here because destroying the value needs the complete CDefineData type, which comes in
// through ex_define_table.h.
CDefineDataTree::~CDefineDataTree() = default;

std::string CDefineDataTree::GetName() const
{
    return MaskString(name_);
}

CDefineData* CDefineDataTree::ValueOnDemand(std::int32_t line)
{
    // The line counts only for a value made here; an existing one keeps its own.
    if (!value_) {
        value_ = std::make_unique<CDefineData>(GetName(), line);
    }
    return value_.get();
}

CDefineDataTree* CDefineDataTree::AddChild(const std::string& name)
{
    children_.push_back(std::make_unique<CDefineDataTree>(name, this));
    CDefineDataTree* child = children_.back().get();
    // emplace leaves an existing entry alone, so of two children with one name the first is found
    // by name and the second only through the list. The name is stored as given, while FindChild
    // removes quotes, so it should arrive here without them.
    childMap_.emplace(child->name_, child);
    return child;
}

CDefineDataTree* CDefineDataTree::FindChild(const std::string& name) const
{
    const auto it = childMap_.find(MaskString(RemoveQuotes(name)));
    return it == childMap_.end() ? nullptr : it->second;
}

bool CDefineDataTree::RemoveChild(const std::string& name)
{
    const auto it = childMap_.find(MaskString(RemoveQuotes(name)));
    if (it == childMap_.end()) {
        return false;
    }
    // Kept before the map entry goes, because the list is searched by address and not by name.
    CDefineDataTree* child = it->second;
    childMap_.erase(it);
    children_.erase(std::find_if(children_.begin(), children_.end(),
                                 [child](const auto& entry) { return entry.get() == child; }));
    return true;
}

bool CDefineDataTree::RemoveChildNode(const CDefineDataTree* child)
{
    // Only addresses are compared, so the child is not read until it is known to belong to this
    // node.
    const auto it = std::find_if(children_.begin(), children_.end(),
                                 [child](const auto& entry) { return entry.get() == child; });
    if (it == children_.end()) {
        return false;
    }
    // A second child of a known name has no map entry of its own.
    const auto entry = childMap_.find(child->name_);
    if (entry != childMap_.end() && entry->second == child) {
        childMap_.erase(entry);
    }
    // This frees the child, so it has to come after the map lookup that reads its name.
    children_.erase(it);
    return true;
}

void CDefineDataTree::ClearChildren()
{
    // The map holds bare pointers to nodes the list owns, so the two are emptied together.
    childMap_.clear();
    children_.clear();
}

// Exchanges value and children, while both nodes keep their own name and parent. Swapping the
// lists passes on ownership without moving the nodes, so the pointers in the swapped maps stay
// valid.
bool CDefineDataTree::Swap(CDefineDataTree* other)
{
    if (other == nullptr) {
        return false;
    }
    std::swap(value_, other->value_);
    std::swap(children_, other->children_);
    std::swap(childMap_, other->childMap_);
    // The children still point at their former parent, and RemoveTreeNode climbs by that pointer.
    for (auto& child : children_) {
        child->parent_ = this;
    }
    for (auto& child : other->children_) {
        child->parent_ = other;
    }
    return true;
}

CDefineDataTree* CDefineDataTree::Walk(const std::vector<std::string>& parts)
{
    // No parts gives null and not this node, so FindTreeNode returns the root itself before it
    // walks.
    if (parts.empty()) {
        return nullptr;
    }
    CDefineDataTree* node = this;
    for (const std::string& part : parts) {
        node = node->FindChild(part);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

CDefineDataTree* CDefineDataTree::WalkPath(const char* path)
{
    return Walk(SplitPath(OrEmpty(path)));
}

std::vector<std::string> CDefineDataTree::GetEmptyEntryNames() const
{
    std::vector<std::string> names;
    for (const auto& child : children_) {
        if (!child->value_) {
            names.push_back(child->GetName());
        }
    }
    return names;
}

std::vector<std::string> CDefineDataTree::GetValueEntryNames() const
{
    std::vector<std::string> names;
    for (const auto& child : children_) {
        if (child->value_) {
            names.push_back(child->GetName());
        }
    }
    return names;
}

// Moves the values out of source and rebuilds its branches here, so source keeps its nodes but
// loses the values that were moved. A failure stops at once, and what was merged before it stays
// in place.
bool CDefineDataTree::Merge(CDefineDataTree* source, std::string& log)
{
    if (source == nullptr) {
        return false;
    }
    if (name_ != source->name_) {
        log += "ノード名が一致していません\n"_sj;
        return false;
    }
    // An existing value can be replaced only on the node the first call was made for. Deeper calls
    // get either a new node or a pair where neither side has a value.
    if (source->value_) {
        value_ = std::move(source->value_);
    }
    for (const auto& child : source->children_) {
        const std::string name = child->GetName();
        // Branches of the same name merge, but a value on either side is a conflict. Branch b with
        // child x here and branch b with child y in source give b with x and y; if either b held a
        // value, the merge would fail.
        CDefineDataTree* present = FindChild(name);
        CDefineDataTree* target = nullptr;
        if (present == nullptr) {
            target = AddChild(name);
        } else if (!child->value_ && !present->value_) {
            target = present;
        } else {
            log += common::Format("ツリー内に同名の定義名【%s】が存在します\n"_sj, name);
            return false;
        }
        if (!target->Merge(child.get(), log)) {
            return false;
        }
    }
    return true;
}

std::int32_t CDefineDataTree::GetType(const char* path)
{
    const CDefineDataTree* node = WalkPath(path);
    if (node == nullptr) {
        return kTypeNone;
    }
    // A node without a value reports kTypeNode, which tells a branch from a path that leads
    // nowhere.
    return node->value_ ? node->value_->GetType() : kTypeNode;
}

bool CDefineDataTree::Exists(const char* path)
{
    return WalkPath(path) != nullptr;
}

std::int32_t CDefineDataTree::GetInt(const char* path, std::int32_t defaultValue)
{
    const CDefineDataTree* node = WalkPath(path);
    return node == nullptr || !node->value_ ? defaultValue : node->value_->GetInt(defaultValue);
}

float CDefineDataTree::GetFloat(const char* path, float defaultValue)
{
    const CDefineDataTree* node = WalkPath(path);
    return node == nullptr || !node->value_ ? defaultValue : node->value_->GetFloat(defaultValue);
}

void CDefineDataTree::GetString(IString* out, const char* path, const char* defaultValue)
{
    if (out == nullptr) {
        return;
    }
    // Turns a null default into empty text, so the caller's string is set in either case.
    const std::string fallback = OrEmpty(defaultValue);
    const CDefineDataTree* node = WalkPath(path);
    // The chosen text is a temporary that lives until this statement ends, so the pointer is good
    // only during the call.
    out->SetText((node == nullptr || !node->value_ ? fallback : node->value_->GetString(fallback)).c_str());
}

std::int32_t CDefineDataTree::GetEmptyEntryCount()
{
    return static_cast<std::int32_t>(
        std::count_if(children_.begin(), children_.end(), [](const auto& child) { return !child->value_; }));
}

std::int32_t CDefineDataTree::GetValueEntryCount()
{
    // A child either has a value or not, so the rest of the list is the answer: 5 children with 2
    // empty ones give 3.
    return static_cast<std::int32_t>(children_.size()) - GetEmptyEntryCount();
}

bool CDefineDataTree::GetEmptyEntryName(IString* out, std::int32_t index)
{
    // The index counts only children without a value, in the order they were added: with a and c
    // holding values, the list a, b, c, d gives d for index 1. The names are collected anew on
    // each call.
    const std::vector<std::string> names = GetEmptyEntryNames();
    if (out == nullptr || index < 0 || index >= static_cast<std::int32_t>(names.size())) {
        return false;
    }
    out->SetText(names[static_cast<std::size_t>(index)].c_str());
    return true;
}

bool CDefineDataTree::GetValueEntryName(IString* out, std::int32_t index)
{
    const std::vector<std::string> names = GetValueEntryNames();
    if (out == nullptr || index < 0 || index >= static_cast<std::int32_t>(names.size())) {
        return false;
    }
    out->SetText(names[static_cast<std::size_t>(index)].c_str());
    return true;
}

IEXTreeReader* CDefineDataTree::FindEntry(const char* path)
{
    // Goes one level down only. The text is not split, so a full stop counts as part of the
    // child's name, and null is looked up as an empty name.
    return FindChild(OrEmpty(path));
}

IEXTreeReader* CDefineDataTree::FindChildEntry(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // Quotes are not removed here, so they count as part of the name, unlike in FindEntry.
    const auto it = childMap_.find(MaskString(name));
    return it == childMap_.end() ? nullptr : it->second;
}

IEXTableReader* CDefineDataTree::GetTable(const char* path)
{
    // Searches direct children only, as FindEntry does, and not the dotted path that GetInt
    // follows.
    const CDefineDataTree* node = FindChild(OrEmpty(path));
    if (node == nullptr || !node->value_ || node->value_->GetType() != kTypeTable) {
        return nullptr;
    }
    return node->value_->GetTable();
}

IEXArrayReader* CDefineDataTree::GetArray(const char* path)
{
    const CDefineDataTree* node = FindChild(OrEmpty(path));
    // The type is checked first, so a value of another kind gives null even where a node is found.
    if (node == nullptr || !node->value_ || node->value_->GetType() != kTypeArray) {
        return nullptr;
    }
    return node->value_->GetArray();
}

}  // namespace exfile
