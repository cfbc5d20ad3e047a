/*
 * Keeps the models in a plain pointer list whose order is the update order, and walks it once per
 * UpdateModels call.
 */
#include "engine3d/core/pellam_model_engine.h"

#include <algorithm>

namespace pellam {

bool CPellamModelEngine::AddModel(IPellamModel* model)
{
    RemoveModel(model);
    m_models.push_back(model);
    return true;
}

bool CPellamModelEngine::RemoveModel(IPellamModel* model)
{
    const auto found = std::find(m_models.begin(), m_models.end(), model);
    if (found == m_models.end()) {
        return false;
    }
    m_models.erase(found);
    return true;
}

bool CPellamModelEngine::UpdateModels()
{
    // By index: an update may register or remove models.
    for (std::size_t i = 0; i < m_models.size(); ++i) {
        // A model added during the pass lands at the end and is still reached, unless an update
        // answers false first.
        if (!m_models[i]->Update()) {
            return false;
        }
    }
    return true;
}

}  // namespace pellam
