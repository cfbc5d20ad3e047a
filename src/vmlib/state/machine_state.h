// What the machine keeps of this subsystem for one run: the packed file access, the
// resume file store (whose memory files end with the run) and the call profiler.
#pragma once

#include "vmlib/state/packed_file.h"
#include "vmlib/state/profiler.h"
#include "vmlib/state/resume_file_store.h"

namespace ryn3vm {

class CMachineState {
public:
    CMachineState();
    CMachineState(const CMachineState&) = delete;
    CMachineState& operator=(const CMachineState&) = delete;

    // Makes the codecs; shows "メモリ圧縮ライブラリの初期化に失敗しました" and answers
    // false when they cannot be made.
    bool Init();
    // The engine writes no suspend file; one left in the save folder is removed
    // when the program has loaded.
    bool DeleteSuspendFile();

    CPackedFile& GetPackedFile() { return m_packed; }
    CResumeFileStore& GetResumeFileStore() { return m_store; }
    CProfiler& GetProfiler() { return m_profiler; }

private:
    CPackedFile m_packed;
    CResumeFileStore m_store;
    CProfiler m_profiler;
};

}  // namespace ryn3vm
