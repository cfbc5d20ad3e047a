/*
 * Sets up the run's packed file access and hands it by reference to the resume store, so the
 * packed member has to be constructed first.
 */
#include "vmlib/state/machine_state.h"

#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "vmlib/savedata/save_data.h"

namespace ryn3vm {

CMachineState::CMachineState() : m_packed(savedata::CreateSaveData()), m_store(m_packed) {}

bool CMachineState::Init()
{
    if (!m_packed.Init()) {
        return usernotice::Error("メモリ圧縮ライブラリの初期化に失敗しました"_sj);
    }
    return true;
}

bool CMachineState::DeleteSuspendFile()
{
    return savedata::DeleteSaveFile(kSystemSuspendFile);
}

}  // namespace ryn3vm
