// A layer's input: once per frame it reads the cursor, the buttons, the wheel
// and the keys, and turns them into events on the layer and on its parts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CGUIComponent;
struct SPartsSortKey;

class CGUIInputController {
public:
    // The auxiliary part stands for "no part" in every holder.
    explicit CGUIInputController(std::shared_ptr<CGUIComponent> auxiliaryPart);
    virtual ~CGUIInputController();
    CGUIInputController(const CGUIInputController&) = delete;
    CGUIInputController& operator=(const CGUIInputController&) = delete;

    void Reset();
    // A button held while input starts gives no release click.
    void Start();
    void Stop();
    bool IsStarted() const { return started_; }
    // The layer's parts in drawing order, bottom first; nothing while stopped.
    void Update(int32_t elapsed, const std::vector<SPartsSortKey*>& keys);

    // The part clicked in the last update, 0 when none.
    int32_t GetClickedNumber() const { return clickedNumber_; }

    void Save(fileimage::CFileImageMaker& maker) const;
    // Resets first; false when the stream ends early.
    bool Load(fileimage::CFileImageAnalyser& analyser);

private:
    std::shared_ptr<CGUIComponent> auxiliaryPart_;
    int32_t clickedNumber_ = 0;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
    bool cursorWasAvailable_ = false;
    bool started_ = false;
};

}  // namespace partsengine
