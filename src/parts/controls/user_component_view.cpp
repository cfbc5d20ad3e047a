/*
 * Keeps a component's name and string table, stores them in binary saves and in a readable text
 * form, and lets the view stand in for its first child. The model's Save and Load must agree on
 * one order: name, entry count, then key and value in turn; Dump and LoadEX share the two labels
 * in the same way. The view looks its first child up anew through the registry for each update and
 * size query, so it holds no pointer that could go stale. Events leave through the subject, whose
 * mutes the constructor sets.
 */
#include "parts/controls/user_component_view.h"

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/dump_text.h"
#include "parts/core/gui_component.h"
#include "parts/core/parts_registry.h"

namespace partsengine {

std::string CGUIUserComponentModel::GetData(const std::string& key) const
{
    auto it = data.find(key);
    return it != data.end() ? it->second : std::string();
}

bool CGUIUserComponentModel::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteString(name);
    maker.WriteInt(static_cast<int32_t>(data.size()));
    for (const auto& [key, value] : data) {
        maker.WriteString(key);
        maker.WriteString(value);
    }
    return true;
}

bool CGUIUserComponentModel::Load(int32_t, fileimage::CFileImageAnalyser& in)
{
    data.clear();
    int32_t count = 0;
    // The table is already cleared here, so a failed read does not bring the former entries back.
    if (!in.ReadString(name) || !in.ReadInt(count)) {
        return false;
    }
    // A count of 0 or less reads no entries and still succeeds.
    for (int32_t i = 0; i < count; ++i) {
        std::string key, value;
        if (!in.ReadString(key) || !in.ReadString(value)) {
            return false;
        }
        // Assignment lets the last of several equal keys win, as in LoadEX.
        data[key] = value;
    }
    return true;
}

void CGUIUserComponentModel::Dump(CDumpText& dump) const
{
    // Escaped, so that a quote or line feed in the name still reads back.
    dump.AddLine(common::Format("ユーザコンポーネント名 = \"%s\""_sj, EscapeEXString(name)));
    // An empty table writes no list at all, only the name line.
    if (data.empty()) {
        return;
    }
    std::string list;
    for (const auto& [key, value] : data) {
        list += "\"" + EscapeEXString(key) + "\", \"" + EscapeEXString(value) + "\", ";
    }
    dump.AddLine("データ = ["_sj + list + "]");
}

bool CGUIUserComponentModel::LoadEX(const common::CEXTreeReader& tree)
{
    data.clear();
    name = tree.GetString("ユーザコンポーネント名"_sj, "");
    const common::CEXArrayReader array(tree.GetArray("データ"_sj));
    const int32_t size = array.GetSize();
    // Keys and values alternate, so three strings would leave a key without its value. By now the
    // name is already replaced and the table empty.
    if (size % 2 != 0) {
        return false;
    }
    for (int32_t i = 0; i + 1 < size; i += 2) {
        data[array.GetString(i, "")] = array.GetString(i + 1, "");
    }
    return true;
}

CGUIUserComponentView::CGUIUserComponentView(CGUIComponent& owner)
    : CGUIModelView(kControlUserComponent, owner, false)
{
    // Mutes every event code except these four. Created has to stay open because Update raises it.
    for (int32_t code = 0; code < kEventCodeCount; ++code) {
        const bool passes =
            code == kEventDragged || code == kEventCreated || code == kEventFixed || code == kEventClosing;
        subject_.SetMute(code, !passes);
    }
}

std::shared_ptr<CGUIComponent> CGUIUserComponentView::GetFirstChild() const
{
    const std::vector<int32_t>& children = owner_.Model().children;
    CPartsRegistry* registry = owner_.GetRegistry();
    // A first entry of 0 counts as no child. The lookup may also come back empty, so callers test
    // the result.
    if (children.empty() || children.front() == 0 || registry == nullptr) {
        return nullptr;
    }
    return registry->FindComponent(children.front());
}

int32_t CGUIUserComponentView::Update(int32_t, const SPartsDrawState&, int32_t, int32_t)
{
    if (auto child = GetFirstChild()) {
        // Set before the notification, so that observers of Created already find the child with
        // the new mode.
        child->Model().originMode = owner_.Model().originMode;
    }
    SCreatedEventArgs created;
    subject_.Notify(created);
    return 0;
}

int32_t CGUIUserComponentView::GetSize(int32_t& width, int32_t& height, int32_t) const
{
    width = 200;
    height = 200;
    if (auto child = GetFirstChild()) {
        // A child without a view gives 0 x 0, not the 200 x 200 kept for having no child.
        width = height = 0;
        if (CGUIView* view = child->GetView()) {
            view->GetSize(width, height, 1);
        }
    }
    return 0;
}

void CGUIUserComponentView::OnEvent(IEventSender*, IEventArgs* args)
{
    if (args != nullptr) {
        subject_.Notify(*args, this);
    }
}

}  // namespace partsengine
