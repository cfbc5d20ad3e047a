/*
 * Keeps the table of names and numbers for the parts of one activity and carries it between a
 * definition tree, the live scene, dump text and a saved image. LoadFromEX builds the parts in the
 * scene from a definition, and WriteText turns them back into text. Save and Load move only the
 * table, the removed names and the end keys. Rebuild then compares a table filled that way with a
 * definition, dropping parts that are gone and creating new ones. The extension text is also held
 * as a reader registered with MainEXFile, whose number this object must give back.
 */
#include "parts/animation/activity_data.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/file_image.h"
#include "base/sjis.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/ex_reader_factory.h"
#include "data/main_ex_file.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_scene.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

constexpr auto& kPartsVersionKey = "パーツバージョン"_sj;
constexpr auto& kVersionKey = "バージョン"_sj;
constexpr auto& kEndKeysKey = "終了キー"_sj;
constexpr auto& kActivityKey = "アクティビティ"_sj;
constexpr auto& kExtensionKey = "拡張"_sj;
constexpr auto& kBackgroundKey = "背景画像"_sj;
constexpr auto& kShownInEditorKey = "エディタ上表示"_sj;
constexpr auto& kClosedKey = "閉じている"_sj;
constexpr auto& kLockedKey = "ロックしている"_sj;
constexpr auto& kChildListKey = "子パーツリスト"_sj;
constexpr auto& kChildrenKey = "子パーツ"_sj;
constexpr auto& kLevel = "*\t";

// Definitions are parsed into trees of bounded depth already; this bounds the
// walks over what a scene's links make of them.
constexpr int32_t kMaxDepth = 256;
// Load reads the removed names from version 3 on and skips a legacy block up to version 5, so
// images of versions 3 to 5 hold both.
constexpr int32_t kLegacyVersionLast = 5;
constexpr int32_t kRemovedNamesFirstVersion = 3;

common::CInterfacePtr<IEXReader> MakeReader(const std::vector<uint8_t>& bytes)
{
    return exfile::CreateReaderFromMemory(bytes.data(), bytes.size());
}

// A reader without the tree interface ends up as a wrapper around null, which is why code that
// uses a node directly tests Get() first.
common::CEXTreeReader RootOf(const common::CInterfacePtr<IEXReader>& reader)
{
    return common::CEXTreeReader(dynamic_cast<IEXTreeReader*>(reader.Get()));
}

void Line(std::string& out, const std::string& text)
{
    out += text;
    out += "\r\n";
}

// Adds to the set without emptying it, so a caller that wants only the definition's keys has to
// clear it first, as Rebuild does.
void ReadEndKeys(const common::CEXTreeReader& root, std::set<int32_t>& keys)
{
    const common::CEXArrayReader array(root.GetArray(kEndKeysKey));
    const int32_t size = array.GetSize();
    for (int32_t i = 0; i < size; ++i) {
        keys.insert(array.GetInt(i, 0));
    }
}

// The order of the names matters: the callers create and link children in this order.
std::vector<std::string> ChildList(const common::CEXTreeReader& node)
{
    const common::CEXArrayReader array(node.GetArray(kChildListKey));
    std::vector<std::string> names;
    const int32_t size = array.GetSize();
    for (int32_t i = 0; i < size; ++i) {
        names.push_back(array.GetString(i, ""));
    }
    return names;
}

// Parts are looked up by their names as the data holds them, not as paths: a
// path lookup drops double quotes, which would find no node, or another
// part's, for a name that has them.
common::CEXTreeReader ChildNode(const common::CEXTreeReader& node, const std::string& name)
{
    const common::CEXTreeReader children(node.FindEntry(kChildrenKey));
    return common::CEXTreeReader(children.FindChildEntry(name.c_str()));
}

// The parent takes the child when the core allows the link; a refused link
// leaves the child where it was.
void Link(CGUIScene& scene, int32_t parent, int32_t child)
{
    auto part = scene.FindComponent(parent);
    if (part && scene.HasComponent(child) && part->AdoptChild(child)) {
        // Reached only once AdoptChild has agreed, so a refused link does not enter the child's
        // number in the parent's model.
        part->Model().AppendChildNumber(child);
    }
}

}  // namespace

// State shared by the steps of one build. The registered numbers are kept in order of creation,
// which lets a failed LoadFromEX undo exactly what it made and nothing older.
struct CActivityData::SBuild {
    CGUIScene& scene;
    int32_t partsVersion = 0;
    int32_t formatVersion = 0;
    bool includeAll = false;
    std::vector<int32_t> registered;

    // A missing key counts as 1, so only a node that states another value is skipped, and only
    // when includeAll is off. The passes return before looking at the children, so a skipped node
    // takes everything below it along. A null node is not skipped.
    bool Skipped(const common::CEXTreeReader& node) const
    {
        return !includeAll && node.Get() != nullptr && node.GetInt(kShownInEditorKey, 1) != 1;
    }
};

// The extension reader is registered by number in MainEXFile, so destroying the members alone
// would leave it there.
CActivityData::~CActivityData()
{
    ReleaseExtensionReader();
}

// The source is left with -1 as its reader number. Otherwise both objects would hold the same
// number and the source's destructor would remove the reader that now belongs here.
CActivityData::CActivityData(CActivityData&& other) noexcept
    : partNames_(std::move(other.partNames_)),
      closedNames_(std::move(other.closedNames_)),
      lockedNames_(std::move(other.lockedNames_)),
      removedNames_(std::move(other.removedNames_)),
      endKeys_(std::move(other.endKeys_)),
      extensionReaderId_(std::exchange(other.extensionReaderId_, -1)),
      extensionText_(std::move(other.extensionText_)),
      backgroundImage_(std::move(other.backgroundImage_))
{
}

CActivityData& CActivityData::operator=(CActivityData&& other) noexcept
{
    if (this != &other) {
        // Must come before the number is overwritten, or the old reader would stay registered with
        // nobody knowing its number.
        ReleaseExtensionReader();
        partNames_ = std::move(other.partNames_);
        closedNames_ = std::move(other.closedNames_);
        lockedNames_ = std::move(other.lockedNames_);
        removedNames_ = std::move(other.removedNames_);
        endKeys_ = std::move(other.endKeys_);
        extensionReaderId_ = std::exchange(other.extensionReaderId_, -1);
        extensionText_ = std::move(other.extensionText_);
        backgroundImage_ = std::move(other.backgroundImage_);
    }
    return *this;
}

// Resetting the number to -1 makes repeated calls harmless, as when DestroyParts is followed by
// the destructor.
void CActivityData::ReleaseExtensionReader()
{
    if (extensionReaderId_ != -1) {
        MainEXFile::RemoveReader(extensionReaderId_);
        extensionReaderId_ = -1;
    }
}

// LoadFromEX calls this last, so a load that fails leaves the previous extension and background as
// they were.
void CActivityData::ReadHeader(const common::CInterfacePtr<IEXReader>& reader)
{
    const common::CEXTreeReader root = RootOf(reader);
    SetExtension(root.GetString(kExtensionKey, ""));
    backgroundImage_ = root.GetString(kBackgroundKey, "");
}

// Returns 0 for an unknown name. Callers treat 0 as "no such part", and the resolvers hand it on
// as it is.
int32_t CActivityData::GetPartsNumber(const std::string& name) const
{
    auto found = partNames_.find(name);
    return found != partNames_.end() ? found->second : 0;
}

// A linear search over the table. AddParts refuses a number that is already listed, so the first
// match is the only one.
std::string CActivityData::GetPartsName(int32_t number) const
{
    for (const auto& [name, n] : partNames_) {
        if (n == number) {
            return name;
        }
    }
    return {};
}

bool CActivityData::HasNumber(int32_t number) const
{
    return std::any_of(partNames_.begin(), partNames_.end(),
                       [number](const auto& pair) { return pair.second == number; });
}

// Keeps the table one-to-one by refusing both a known name and a known number. With "a" at 5
// listed, adding "b" at 5 fails, since GetPartsName(5) could then mean either.
bool CActivityData::AddParts(const std::string& name, int32_t number)
{
    if (partNames_.count(name) != 0 || HasNumber(number)) {
        return false;
    }
    partNames_.emplace(name, number);
    return true;
}

// The index is a position in the table's iteration order, so adding or removing parts can shift
// it. On false, name and number keep their old values.
bool CActivityData::GetEntry(int32_t index, std::string& name, int32_t& number) const
{
    if (index < 0 || static_cast<size_t>(index) >= partNames_.size()) {
        return false;
    }
    auto it = std::next(partNames_.begin(), index);
    name = it->first;
    number = it->second;
    return true;
}

// Empties the table but leaves the components in the scene. The names go to the removed set so
// that a later Rebuild does not create these parts again.
void CActivityData::DetachAllParts()
{
    for (const auto& pair : partNames_) {
        removedNames_.insert(pair.first);
    }
    partNames_.clear();
}

void CActivityData::SetExtension(const std::string& text)
{
    ReleaseExtensionReader();
    // The text is kept even when it does not parse or no reader number is to be had. WriteText
    // writes this text and not the reader, so it comes out unchanged in those cases too.
    extensionText_ = text;
    auto reader = exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!reader) {
        return;
    }
    const int32_t id = MainEXFile::AllocateReaderNumber();
    if (id >= 0) {
        MainEXFile::AddReader(id, reader);
        extensionReaderId_ = id;
    }
}

void CActivityData::DestroyParts(CGUIScene& scene, std::vector<int32_t>& tagValues)
{
    for (const auto& pair : partNames_) {
        // Read before the removal, while the part is still in the scene. Each part adds one value,
        // including a system-locked one, which stays in the scene and only leaves the table.
        tagValues.push_back(scene.GetModelValueA(pair.second));
        if (!scene.Stack().IsSystemLocked(pair.second)) {
            scene.Stack().Registry().Remove(pair.second);
        }
    }
    partNames_.clear();
    lockedNames_.clear();
    closedNames_.clear();
    removedNames_.clear();
    ReleaseExtensionReader();
    extensionText_.clear();
    backgroundImage_.clear();
}

// Appends to out the children that belong to this activity and passes over those linked from
// elsewhere. No children is still true; false means that the part itself is not in the scene.
bool CActivityData::CollectChildNumbers(int32_t number, CGUIScene& scene, std::vector<int32_t>& out) const
{
    auto part = scene.FindComponent(number);
    if (!part) {
        return false;
    }
    for (int32_t child : part->Model().children) {
        if (HasNumber(child)) {
            out.push_back(child);
        }
    }
    return true;
}

// Enters the name in the table, then gets the component, and only then records the number as
// registered. A failure at either of the first two steps therefore leaves the number out of the
// registered list, and returning it to the pool is up to the caller.
bool CActivityData::RegisterParts(const common::CEXTreeReader& node, CGUIScene& scene, int32_t number,
                                  const std::string& name, SBuild& build)
{
    if (!AddParts(name, number)) {
        return false;
    }
    if (!scene.GetComponent(number)) {
        return false;
    }
    build.registered.push_back(number);
    if (node.GetInt(kClosedKey, 0) == 1) {
        closedNames_.insert(name);
    }
    if (node.GetInt(kLockedKey, 0) == 1) {
        lockedNames_.insert(name);
    }
    return true;
}

namespace {

using TreeStep = std::function<bool(const std::string&, const common::CEXTreeReader&, int32_t)>;

}  // namespace

// Works in three passes over the same tree: create numbers, components and links, load each part's
// data, then finish. Data can refer to parts by name, including ones defined further down, so
// every part needs its number before the first LoadTypeInfo. A name that occurs twice fails the
// whole load through AddParts.
bool CActivityData::LoadFromEX(const std::vector<uint8_t>& bytes, CGUIScene& scene, bool includeAll)
{
    auto reader = MakeReader(bytes);
    if (!reader) {
        return false;
    }
    const common::CEXTreeReader root = RootOf(reader);
    SBuild build{scene, root.GetInt(kPartsVersionKey, 0), root.GetInt(kVersionKey, 0), includeAll, {}};
    ReadEndKeys(root, endKeys_);
    common::CIDManager& numbers = scene.Stack().Registry().LayerNumbers();
    auto resolver = [this](const std::string& name) { return GetPartsNumber(name); };

    TreeStep create = [&](const std::string& name, const common::CEXTreeReader& node, int32_t depth) {
        if (build.Skipped(node)) {
            return true;
        }
        const int32_t number = numbers.Allocate();
        if (depth > kMaxDepth || number < 0 || !RegisterParts(node, scene, number, name, build)) {
            // A number that never reached the registered list is handed back here. The undo at the
            // end sees only registered ones and would miss it.
            if (std::find(build.registered.begin(), build.registered.end(), number) ==
                build.registered.end()) {
                numbers.Free(number);
            }
            return false;
        }
        for (const std::string& child : ChildList(node)) {
            if (!create(child, ChildNode(node, child), depth + 1)) {
                return false;
            }
            // The child's own subtree is complete by now. A skipped child has no table entry, so
            // its number comes out as 0 and Link's check of the scene decides.
            Link(scene, number, GetPartsNumber(child));
        }
        return true;
    };
    TreeStep load = [&](const std::string& name, const common::CEXTreeReader& node, int32_t depth) {
        // Must match the test in the create pass: a skipped part has no number, and the lookup
        // below would go on with 0.
        if (build.Skipped(node)) {
            return true;
        }
        auto part = scene.GetComponent(GetPartsNumber(name));
        if (!part || !part->LoadTypeInfo(build.partsVersion, build.formatVersion, node, resolver)) {
            return false;
        }
        part->Model().SetComment(name);
        for (const std::string& child : ChildList(node)) {
            if (!load(child, ChildNode(node, child), depth + 1)) {
                return false;
            }
        }
        return true;
    };
    // Every part exists and has its view: a radio button box binds the check
    // boxes it lists, those defined after it too.
    TreeStep finish = [&](const std::string& name, const common::CEXTreeReader& node, int32_t depth) {
        if (build.Skipped(node)) {
            return true;
        }
        if (auto part = scene.FindComponent(GetPartsNumber(name))) {
            part->FinishLoad();
        }
        for (const std::string& child : ChildList(node)) {
            if (!finish(child, ChildNode(node, child), depth + 1)) {
                return false;
            }
        }
        return true;
    };

    const common::CEXTreeReader activity(root.FindEntry(kActivityKey));
    std::vector<std::string> roots;
    if (activity.Get() != nullptr) {
        const int32_t count = activity.Get()->GetEmptyEntryCount();
        for (int32_t i = 0; i < count; ++i) {
            roots.push_back(activity.GetEmptyEntryName(i));
        }
    }
    bool built = true;
    // Once a step returns false, built stops the remaining roots and the later passes, so
    // FinishLoad does not run on any part unless all of them have loaded.
    for (const TreeStep* pass : {&create, &load, &finish}) {
        for (size_t i = 0; built && i < roots.size(); ++i) {
            built = (*pass)(roots[i], common::CEXTreeReader(activity.FindChildEntry(roots[i].c_str())), 0);
        }
    }
    if (!built) {
        // What a failed load made would stay in the scene, owned by nobody,
        // its numbers taken; a retry would pile up more.
        for (auto it = build.registered.rbegin(); it != build.registered.rend(); ++it) {
            // Goes backwards through the order of creation, so children go before their parents:
            // 10, 11, 12 are removed as 12, 11, 10. The number is freed here only when Remove
            // reports false; a system-locked part is left alone and keeps its number.
            if (!scene.Stack().IsSystemLocked(*it) && !scene.Stack().Registry().Remove(*it)) {
                numbers.Free(*it);
            }
        }
        partNames_.clear();
        closedNames_.clear();
        lockedNames_.clear();
        return false;
    }
    ReadHeader(reader);
    return true;
}

// Writes the activity in the definition's own form, with the keys that LoadFromEX reads. When it
// returns false, out already holds the text written up to that point.
bool CActivityData::WriteText(std::string& out, CGUIScene& scene) const
{
    auto nameOf = [this](int32_t number) { return GetPartsName(number); };
    // Writes one part and then, through itself, the parts below it. The depth limit ends the
    // recursion with a failure should the links form a loop.
    std::function<bool(int32_t, const std::string&, int32_t)> writePart = [&](int32_t number,
                                                                              const std::string& indent,
                                                                              int32_t depth) {
        auto part = scene.GetComponent(number);
        if (!part || depth > kMaxDepth) {
            return false;
        }
        const std::string name = GetPartsName(number);
        Line(out, "");
        Line(out, indent + "\"" + EscapeDumpString(name) + "\"");
        const std::string inner = indent + kLevel;
        if (!part->DumpTypeInfo(inner, out, nameOf)) {
            return false;
        }
        Line(out, inner + common::Format("閉じている = %d"_sj, closedNames_.count(name) != 0 ? 1 : 0));
        Line(out, inner + common::Format("ロックしている = %d"_sj, lockedNames_.count(name) != 0 ? 1 : 0));
        std::vector<int32_t> children;
        if (!CollectChildNumbers(number, scene, children)) {
            return false;
        }
        if (children.empty()) {
            return true;
        }
        std::string list;
        // Every name is followed by a comma and a space, the last one too: children a and b give
        // ["a", "b", ].
        for (int32_t child : children) {
            list += "\"" + EscapeDumpString(GetPartsName(child)) + "\", ";
        }
        // Both the list and the nodes are needed. On loading, the list gives the names and their
        // order, and each name is then looked up among the nodes under the children key.
        Line(out, inner + kChildListKey + " = [" + list + "]");
        Line(out, inner + kChildrenKey);
        for (int32_t child : children) {
            // Two levels deeper than the parent's own line, one for the children key and one for
            // the part under it.
            if (!writePart(child, inner + kLevel, depth + 1)) {
                return false;
            }
        }
        return true;
    };

    Line(out, common::Format("パーツバージョン = %d"_sj, kActivityPartsVersion));
    Line(out, "");
    Line(out, common::Format("バージョン = %d"_sj, kActivityFormatVersion));
    Line(out, "");
    if (!endKeys_.empty()) {
        std::string keys;
        for (int32_t key : endKeys_) {
            keys += common::Format("%d, ", key);
        }
        Line(out, common::Format("終了キー = [%s]"_sj, keys));
        Line(out, "");
    }
    std::vector<int32_t> roots;
    for (const auto& pair : partNames_) {
        auto part = scene.GetComponent(pair.second);
        if (!part) {
            return false;
        }
        const int32_t parent = part->Model().parentNumber;
        // A part whose parent lies outside this activity starts a tree of its own. If 12 hangs
        // under 7 and 7 is not in the table, 12 is written as a root; otherwise no writePart call
        // would reach it.
        if (parent == 0 || !HasNumber(parent)) {
            roots.push_back(pair.second);
        }
    }
    // The node alone, with nothing under it, is text the reader refuses: an
    // activity without parts is written without it.
    if (!roots.empty()) {
        Line(out, kActivityKey);
    }
    for (int32_t root : roots) {
        if (!writePart(root, kLevel, 0)) {
            return false;
        }
    }
    Line(out, "");
    Line(out, std::string("拡張 = \""_sj) + EscapeDumpString(extensionText_) + "\"");
    Line(out, "");
    Line(out, std::string("背景画像 = \""_sj) + EscapeDumpString(backgroundImage_) + "\"");
    Line(out, "");
    return true;
}

// The order of the fields is the format, and Load must read them in the same order. The extension
// and the background are not stored, since Rebuild takes them from the definition.
void CActivityData::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(kActivityFormatVersion);
    maker.WriteInt(static_cast<int32_t>(partNames_.size()));
    for (const auto& pair : partNames_) {
        maker.WriteString(pair.first);
        maker.WriteInt(pair.second);
    }
    maker.WriteInt(static_cast<int32_t>(removedNames_.size()));
    for (const std::string& name : removedNames_) {
        maker.WriteString(name);
    }
    maker.WriteInt(static_cast<int32_t>(endKeys_.size()));
    for (int32_t key : endKeys_) {
        maker.WriteInt(key);
    }
}

namespace {

// A count of elements of at least minSize bytes each must fit in what is left.
bool ReadCount(fileimage::CFileImageAnalyser& in, size_t minSize, uint32_t& count)
{
    // Dividing what is left avoids the overflow that multiplying the count could cause. With 100
    // bytes left and a minimum of 5, a count of 20 passes and 21 fails.
    return in.ReadUInt(count) && count <= in.GetRemaining() / minSize;
}

// Reads past a block whose contents are thrown away, just to bring the position to the end keys.
// Each item is a string, a counted run of strings and an int. A count of zero or less means that
// no items follow.
bool SkipLegacyBlock(fileimage::CFileImageAnalyser& in)
{
    int32_t count = 0;
    if (!in.ReadInt(count)) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    // A string's zero byte, the inner count and the trailing int.
    if (static_cast<uint32_t>(count) > in.GetRemaining() / 9) {
        return false;
    }
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t inner = 0;
        int32_t value = 0;
        if (!in.ReadString(text) || !ReadCount(in, 1, inner)) {
            return false;
        }
        for (uint32_t j = 0; j < inner; ++j) {
            if (!in.ReadString(text)) {
                return false;
            }
        }
        if (!in.ReadInt(value)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Adds to what the object already holds, so a name or number that is in the table beforehand makes
// it fail, as does a duplicate within the image. The scene is not touched; creating or removing
// parts to match is left to Rebuild.
bool CActivityData::Load(fileimage::CFileImageAnalyser& in)
{
    int32_t version = 0;
    uint32_t pairs = 0;
    // A pair takes at least 5 bytes: the zero byte of an empty string and a 4-byte number.
    if (!in.ReadInt(version) || !ReadCount(in, 5, pairs)) {
        return false;
    }
    for (uint32_t i = 0; i < pairs; ++i) {
        std::string name;
        int32_t number = 0;
        if (!in.ReadString(name) || !in.ReadInt(number) || !AddParts(name, number)) {
            return false;
        }
    }
    if (version >= kRemovedNamesFirstVersion) {
        uint32_t removed = 0;
        if (!ReadCount(in, 1, removed)) {
            return false;
        }
        for (uint32_t i = 0; i < removed; ++i) {
            std::string name;
            if (!in.ReadString(name)) {
                return false;
            }
            removedNames_.insert(name);
        }
    }
    if (version <= kLegacyVersionLast && !SkipLegacyBlock(in)) {
        return false;
    }
    int32_t keys = 0;
    if (!in.ReadInt(keys)) {
        return false;
    }
    // This count is not checked against the remaining size. A negative one runs no turns, and one
    // that is too large ends at the first ReadInt that fails.
    for (int32_t i = 0; i < keys; ++i) {
        int32_t key = 0;
        if (!in.ReadInt(key)) {
            return false;
        }
        endKeys_.insert(key);
    }
    return true;
}

// Brings the scene and the table into line with a definition, starting from the names and removed
// names already held. Parts that are in both keep their numbers and are not loaded again. New
// parts go through the same stages as in LoadFromEX: create, link, load, finish.
bool CActivityData::Rebuild(const std::vector<uint8_t>& bytes, CGUIScene& scene)
{
    auto reader = MakeReader(bytes);
    if (!reader) {
        return false;
    }
    // The extension and the background come back as a load from the
    // definition gives them, so the program reads the same before and after
    // a save.
    ReadHeader(reader);
    const common::CEXTreeReader root = RootOf(reader);
    const common::CEXTreeReader activity(root.FindEntry(kActivityKey));
    if (activity.Get() == nullptr) {
        return false;
    }
    SBuild build{scene, root.GetInt(kPartsVersionKey, 0), root.GetInt(kVersionKey, 0), true, {}};
    // Without this, keys read from a saved image would stay mixed in with those of the definition.
    endKeys_.clear();
    ReadEndKeys(root, endKeys_);

    struct SDefined {
        std::string name;
        std::string parent;
        common::CEXTreeReader node;
    };
    std::vector<SDefined> defined;
    std::unordered_set<std::string> seen;
    // Flattens the definition into a list with parents ahead of their children. It follows the
    // nodes actually nested under the children key, not the child lists, and does not apply the
    // skip test. When a name occurs twice the first definition counts, though the nodes below the
    // second are still visited.
    std::function<void(const common::CEXTreeReader&, const std::string&, int32_t)> walk =
        [&](const common::CEXTreeReader& node, const std::string& parent, int32_t depth) {
            if (node.Get() == nullptr || depth > kMaxDepth) {
                return;
            }
            const int32_t count = node.Get()->GetEmptyEntryCount();
            for (int32_t i = 0; i < count; ++i) {
                const std::string name = node.GetEmptyEntryName(i);
                const common::CEXTreeReader child(node.FindChildEntry(name.c_str()));
                if (seen.insert(name).second) {
                    defined.push_back({name, parent, child});
                }
                walk(common::CEXTreeReader(child.FindEntry(kChildrenKey)), name, depth + 1);
            }
        };
    walk(activity, "", 0);

    std::unordered_set<std::string> existing;
    // Parts the definition no longer has leave the table, and the scene as well unless they are
    // system-locked. What remains is noted as existing, so the next loop does not create it twice.
    for (auto it = partNames_.begin(); it != partNames_.end();) {
        if (seen.count(it->first) != 0) {
            existing.insert(it->first);
            ++it;
            continue;
        }
        if (!scene.Stack().IsSystemLocked(it->second)) {
            scene.Stack().Registry().Remove(it->second);
        }
        it = partNames_.erase(it);
    }
    // Points into defined, which must not grow from here on, as a reallocation would leave these
    // pointers dangling.
    std::vector<const SDefined*> added;
    common::CIDManager& numbers = scene.Stack().Registry().LayerNumbers();
    for (const SDefined& part : defined) {
        // With a and b in the table, c removed earlier and a definition of b, c and d, a has just
        // been dropped, b is kept, c is passed over and only d is created.
        if (existing.count(part.name) != 0 || removedNames_.count(part.name) != 0) {
            continue;
        }
        const int32_t number = numbers.Allocate();
        if (number < 0) {
            return false;
        }
        if (!RegisterParts(part.node, scene, number, part.name, build)) {
            numbers.Free(number);
            return false;
        }
        added.push_back(&part);
    }
    // Runs after all the new parts have numbers, so either end of a link may be old or new.
    // Linking upwards puts a new part under an existing parent; linking the listed children lets a
    // new part take over parts that were already there.
    for (const SDefined* part : added) {
        const int32_t number = GetPartsNumber(part->name);
        if (const int32_t parent = GetPartsNumber(part->parent); parent != 0) {
            Link(scene, parent, number);
        }
        // A listed name that is no part of the activity is passed over: the
        // core would put an error box before the player during a load.
        for (const std::string& child : ChildList(part->node)) {
            if (const int32_t childNumber = GetPartsNumber(child); childNumber != 0) {
                Link(scene, number, childNumber);
            }
        }
    }
    auto resolver = [this](const std::string& name) { return GetPartsNumber(name); };
    // Only the new parts are loaded. Running the existing ones through LoadTypeInfo as well would
    // put the definition's data over the state they have now.
    for (const SDefined* part : added) {
        auto component = scene.GetComponent(GetPartsNumber(part->name));
        if (!component ||
            !component->LoadTypeInfo(build.partsVersion, build.formatVersion, part->node, resolver)) {
            return false;
        }
        component->Model().SetComment(part->name);
    }
    // A loop of its own, because FinishLoad may bind to other parts, and all the new ones must
    // have their data by then.
    for (const SDefined* part : added) {
        if (auto component = scene.FindComponent(GetPartsNumber(part->name))) {
            component->FinishLoad();
        }
    }
    return true;
}

}  // namespace partsengine
