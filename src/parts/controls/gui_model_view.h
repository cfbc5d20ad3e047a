// A control view that owns its model: the view's saved form, its definition
// text and its dump are the model's, and a model just read brings the view in
// step through one hook. Every control view's glue to its model is this one,
// the mapping of linked parts' names to numbers in definition text included.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "parts/controls/dump_text.h"
#include "parts/controls/gui_control_view.h"

namespace partsengine {

// What a control read from definition text does with Created. Most controls
// count as made long ago, as after a load from save data; the others raise
// Created on their first frame, as a control made anew does.
enum class EDefinedCreated { kDelivered, kRaised };

template <class TModel, EDefinedCreated kDefinedCreated = EDefinedCreated::kDelivered>
class CGUIModelView : public CGUIControlView {
public:
    using CGUIControlView::CGUIControlView;

    TModel& Model() { return model_; }
    const TModel& Model() const { return model_; }

    // What the model's writer says, true for a writer that cannot fail.
    bool Save(fileimage::CFileImageMaker& maker) const override
    {
        return Succeeded([&] { return model_.Save(maker); });
    }
    bool LoadEX(int32_t, int32_t exVersion, const common::CEXTreeReader& reader) override
    {
        return ReadEX(exVersion, reader, {});
    }
    // A model that links to other parts takes their names through the
    // caller's conversion; without one, and for the other models, this is
    // LoadEX.
    bool LoadEXWithNames(int32_t partsVersion, int32_t exVersion, const common::CEXTreeReader& reader,
                         const std::function<int32_t(const std::string&)>& numberOf) override
    {
        if constexpr (requires { model_.LoadEX(reader, numberOf); }) {
            if (numberOf) {
                return ReadEX(exVersion, reader, numberOf);
            }
        }
        return LoadEX(partsVersion, exVersion, reader);
    }
    // The model's lines under the prefix.
    bool Dump(const std::string& prefix, std::string& out) const override
    {
        CDumpText dump(prefix, out);
        return Succeeded([&] { return model_.Dump(dump); });
    }
    // Linked parts by the caller's names, where the model links to parts.
    bool DumpWithNames(const std::string& prefix, std::string& out,
                       const std::function<std::string(int32_t)>& nameOf) const override
    {
        if constexpr (requires(CDumpText & dump) { model_.Dump(dump, nameOf); }) {
            if (nameOf) {
                CDumpText dump(prefix, out);
                return Succeeded([&] { return model_.Dump(dump, nameOf); });
            }
        }
        return Dump(prefix, out);
    }

protected:
    bool LoadModel(int32_t version, fileimage::CFileImageAnalyser& analyser) override
    {
        return InStepIfRead(ReadModel(model_, version, analyser));
    }
    // Brings the view in step with a model just read from save data or from
    // definition text; nothing by default.
    virtual void OnModelLoaded() {}
    // After OnModelLoaded, for a model read from definition text only.
    virtual void OnDefinitionLoaded() {}
    // For a model whose width and height take a frame's growth as it is: the
    // model changes only when the control grew.
    void GrowModelSize(int32_t dx, int32_t dy)
    {
        if (dx != 0 || dy != 0) {
            model_.width += dx;
            model_.height += dy;
            model_.SetChanged(true);
        }
    }

    TModel model_;

private:
    bool ReadEX(int32_t exVersion, const common::CEXTreeReader& reader,
                const std::function<int32_t(const std::string&)>& numberOf)
    {
        if constexpr (kDefinedCreated == EDefinedCreated::kDelivered) {
            subject_.SetCreatedSent(true);
        }
        if (!InStepIfRead(ReadDefinition(model_, exVersion, reader, numberOf))) {
            return false;
        }
        OnDefinitionLoaded();
        return true;
    }
    bool InStepIfRead(bool read)
    {
        if (!read) {
            return false;
        }
        OnModelLoaded();
        return true;
    }
    template <class Call>
    static bool Succeeded(Call&& call)
    {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            return true;
        } else {
            return call();
        }
    }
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
    // The model's definition text; a model whose keys changed with the
    // definition file's version takes the version. A reader that cannot fail
    // reads as success.
    static bool ReadDefinition(TModel& model, int32_t exVersion, const common::CEXTreeReader& reader,
                               const std::function<int32_t(const std::string&)>& numberOf)
    {
        if constexpr (requires { model.LoadEX(reader, numberOf); }) {
            if (numberOf) {
                return Succeeded([&] { return model.LoadEX(reader, numberOf); });
            }
        }
        if constexpr (requires { model.LoadEX(reader, exVersion); }) {
            return Succeeded([&] { return model.LoadEX(reader, exVersion); });
        } else {
            return Succeeded([&] { return model.LoadEX(reader); });
        }
    }
};

}  // namespace partsengine
