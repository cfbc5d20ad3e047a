// The parts engine's events as the program reads them: one message per event,
// queued in order, with the frame's enter messages held back until the frame
// ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parts/core/parts_events.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CGUIComponent;

struct CGUIMessage {
    bool operator==(const CGUIMessage&) const = default;

    int32_t number = 0;
    int32_t valueA = -1;
    int32_t valueB = -1;
    int32_t code = 0;
    std::vector<CGUIMessageVariable> variables;
};

class CGUIMessageList : public IEventObserver {
public:
    // Observes parts and layers: a sender that is no part counts as none.
    void OnEvent(IEventSender* sender, IEventArgs* args) override;
    // A null sender is a layer-level event: number 0, values -1.
    void OnEvent(const CGUIComponent* sender, int32_t code,
                 const std::vector<CGUIMessageVariable>& variables);
    void MovePending();
    void Clear();
    void PopFront();
    void BringToFront(int32_t number);

    int32_t GetFrontNumber() const { return queue_.empty() ? 0 : queue_.front().number; }
    int32_t GetFrontValueA() const { return queue_.empty() ? -1 : queue_.front().valueA; }
    int32_t GetFrontValueB() const { return queue_.empty() ? -1 : queue_.front().valueB; }
    int32_t GetFrontCode() const { return queue_.empty() ? -1 : queue_.front().code; }
    int32_t GetFrontInt(int32_t index) const;
    float GetFrontFloat(int32_t index) const;
    bool GetFrontBool(int32_t index) const;
    std::string GetFrontString(int32_t index) const;

    std::string Dump(bool longForm) const;

    std::vector<CGUIMessage>& Queue() { return queue_; }
    std::vector<CGUIMessage>& Pending() { return pending_; }
    const std::vector<CGUIMessage>& Queue() const { return queue_; }
    const std::vector<CGUIMessage>& Pending() const { return pending_; }

    static bool Save(fileimage::CFileImageMaker& maker, const std::vector<CGUIMessage>& messages);
    // Appends; false on damage, keeping the whole messages read before it.
    static bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser,
                     std::vector<CGUIMessage>& messages);

private:
    const CGUIMessageVariable* FrontVariable(int32_t index) const;

    std::vector<CGUIMessage> queue_;
    std::vector<CGUIMessage> pending_;
};

}  // namespace partsengine
