// The per-frame heartbeat of the 3-D side: objects that want one update call per
// frame register here, and the program triggers the calls through the
// "PellamModelEngine" library.
#pragma once

#include <vector>

// Not counted through the model engine.
class IPellamModel {
public:
    // True to go on with the models after this one.
    virtual bool Update() = 0;

protected:
    ~IPellamModel() = default;
};

// The component supplier hands it out uncounted (IID_IPellamModelEngine).
class IPellamModelEngine {
public:
    virtual bool AddModel(IPellamModel* model) = 0;
    virtual bool RemoveModel(IPellamModel* model) = 0;
    virtual ~IPellamModelEngine() = default;
};

namespace pellam {

// Holds no references: a model removes itself before it is destroyed.
class CPellamModelEngine final : public IPellamModelEngine {
public:
    // A model is listed once: adding it again moves it to the end. Always true.
    bool AddModel(IPellamModel* model) override;
    // False when the model is not listed.
    bool RemoveModel(IPellamModel* model) override;

    // Updates the models in list order and stops at the first that answers
    // false; true when none did (also with none listed).
    bool UpdateModels();

    const std::vector<IPellamModel*>& Models() const { return m_models; }

private:
    std::vector<IPellamModel*> m_models;
};

}  // namespace pellam
