// How the 3-D code tells the player what failed: at once on the main thread, or
// gathered while a frame step runs (from any thread) and shown as one message
// when the step ends.
#pragma once

#include <string>

namespace lumboengine {

// Always false, so a failing operation can return its value. Shown at once when
// called on the recorded main thread outside any deferred scope; queued
// otherwise, until the next deferred scope ends.
bool ReportEngineError(const std::string& text);

// Makes the calling thread the one whose reports are shown at once. Every scene
// records it when it is initialised; until then every report is queued.
void RecordMainThread();

// Back to queueing every report, as before any scene recorded a thread: the
// engine object does this when it is released, so a later engine object starts
// as the first did.
void ForgetMainThread();

// While one lives, reports are queued; its end shows the queued texts, each
// followed by "\n", in one notice. Scopes nest: the outer one restores the
// flag it found.
class CDeferredErrorScope {
public:
    CDeferredErrorScope();
    ~CDeferredErrorScope();
    CDeferredErrorScope(const CDeferredErrorScope&) = delete;
    CDeferredErrorScope& operator=(const CDeferredErrorScope&) = delete;

private:
    bool m_savedImmediate;
};

}  // namespace lumboengine
