#include "parts/core/input_controller.h"

#include <utility>

#include "base/file_image.h"

namespace partsengine {

CGUIInputController::CGUIInputController(std::shared_ptr<CGUIComponent> auxiliaryPart)
    : auxiliaryPart_(std::move(auxiliaryPart))
{
    Reset();
}

CGUIInputController::~CGUIInputController() = default;

void CGUIInputController::Reset()
{
    started_ = false;
    clickedNumber_ = 0;
    lastX_ = 0;
    lastY_ = 0;
}

void CGUIInputController::Start()
{
    started_ = true;
}

void CGUIInputController::Stop()
{
    started_ = false;
}

void CGUIInputController::Update(int32_t, const std::vector<SPartsSortKey*>&)
{
    if (!started_) {
        return;
    }
    clickedNumber_ = 0;
}

void CGUIInputController::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteBool(started_);
    maker.WriteBool(cursorWasAvailable_);
    maker.WriteInt(lastX_);
    maker.WriteInt(lastY_);
}

bool CGUIInputController::Load(fileimage::CFileImageAnalyser& analyser)
{
    Reset();
    return analyser.ReadBool(started_) && analyser.ReadBool(cursorWasAvailable_) &&
           analyser.ReadInt(lastX_) && analyser.ReadInt(lastY_);
}

}  // namespace partsengine
