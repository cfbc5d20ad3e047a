// The radio button box (parts type 9): an invisible part that turns a list of check box parts into a
// group of which at most one is checked. Checking one unchecks the others and raises Changed; a checked
// member cannot be unchecked while it is listed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parts/controls/gui_model_view.h"
#include "parts/controls/scrollbar_model.h"

namespace partsengine {

class CGUICheckBoxView;
class CDumpText;

class CGUIRadioButtonBoxModel {
public:
    virtual ~CGUIRadioButtonBoxModel() = default;

    // A listed number moves to the end.
    void AddNumber(int32_t number);
    // True when it was listed.
    bool RemoveNumber(int32_t number);
    void Clear();
    bool Contains(int32_t number) const;

    void Save(fileimage::CFileImageMaker& maker) const;
    // False at the first number that cannot be read; the numbers read so far stay.
    bool Load(fileimage::CFileImageAnalyser& analyser);
    bool Dump(CDumpText& dump, const PartsNumberToText& toText = PartsNumberAsText) const;
    bool LoadEX(const common::CEXTreeReader& tree, const TextToPartsNumber& toNumber = PartsNumberFromText);

    std::vector<int32_t> numbers;
    bool changed = true;
};

class CGUIRadioButtonBoxView : public CGUIModelView<CGUIRadioButtonBoxModel> {
public:
    explicit CGUIRadioButtonBoxView(CGUIComponent& owner);
    ~CGUIRadioButtonBoxView() override;

    int32_t GetSize(int32_t& width, int32_t& height, int32_t) const override
    {
        width = height = 0;
        return 0;
    }
    void SetFocus(bool) override {}
    // Definition data lists the check boxes by part name, or by number
    // without names; the boxes listed are bound at once.
    void OnDefinitionLoaded() override { AttachCheckBoxes(); }
    // Reading save data binds nothing, which would drop the check boxes the
    // same load has yet to make: they are bound here, once every part is
    // there, check boxes loaded after the box replacing the views it had bound.
    void FinishLoad() override { AttachCheckBoxes(); }
    // ChangedFlg of a member runs the exclusive rule; Changed is dropped; the rest is passed on.
    void OnEvent(IEventSender* sender, IEventArgs* args) override;

    // Binds the listed numbers to their parts, dropping numbers no part has.
    void AttachCheckBoxes();
    // Nothing for the box's own number, a number without a part or a part that is no check box.
    void AddCheckBox(int32_t number);
    // Nothing for a number that is not listed.
    void RemoveCheckBox(int32_t number);
    void DetachCheckBoxes();
    bool IsAnyChecked() const;

private:
    void OnCheckChanged(CGUICheckBoxView& sender);
    // The part of a number as a check box, made one when it is another type; null without a part.
    CGUICheckBoxView* CheckBoxOf(int32_t number) const;
    // Whether a listed box other than the one numbered `except` is checked.
    bool IsOtherChecked(int32_t except) const;

    bool ruleEnabled_ = true;
};

}  // namespace partsengine
