// A control view that owns its model: the view's saved form, its definition
// text and its dump are the model's, and a model just read brings the view in
// step through one hook.
#pragma once

#include <cstdint>
#include <string>

#include "parts/controls/gui_control_view.h"

namespace partsengine {

template <class TModel>
class CGUIModelView : public CGUIControlView {
public:
    using CGUIControlView::CGUIControlView;

    TModel& Model() { return model_; }
    const TModel& Model() const { return model_; }

    bool Save(fileimage::CFileImageMaker& maker) const override
    {
        model_.Save(maker);
        return true;
    }
    bool LoadEX(int32_t, int32_t, const common::CEXTreeReader& reader) override
    {
        return LoadModelEX(model_, reader, [this] { OnModelLoaded(); });
    }
    bool Dump(const std::string& prefix, std::string& out) const override
    {
        return DumpModel(model_, prefix, out);
    }

protected:
    bool LoadModel(int32_t version, fileimage::CFileImageAnalyser& analyser) override
    {
        return InStepIfLoaded(ReadModel(model_, version, analyser), [this] { OnModelLoaded(); });
    }
    // Brings the view in step with a model just read from save data or from
    // definition text; nothing by default.
    virtual void OnModelLoaded() {}

    TModel model_;

private:
    // The model's save-data block: a model whose form changed with the parts
    // version takes the version; one that keeps what it read up to a bad field
    // says so by its reader's name.
    static bool ReadModel(TModel& model, int32_t version, fileimage::CFileImageAnalyser& analyser)
    {
        if constexpr (requires { model.ReadFields(analyser); }) {
            return model.ReadFields(analyser);
        } else if constexpr (requires { model.Load(version, analyser); }) {
            return model.Load(version, analyser);
        } else {
            return model.Load(analyser);
        }
    }
};

}  // namespace partsengine
