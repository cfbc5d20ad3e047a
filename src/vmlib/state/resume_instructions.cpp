/*
 * Runs the two resume instructions against the machine interface: operands are popped,
 * CResumeState does the file work, and the outcome is pushed for the program. A save pushes 1 and
 * a successful load pushes 0, which lets the program tell the two apart.
 */
#include "vmlib/state/resume_instructions.h"

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "vm/page_table.h"
#include "vmlib/state/resume_file_store.h"

namespace ryn3vm {

void RunResumeSave(IResumeMachine& machine)
{
    std::int32_t index = 0;
    std::int32_t page = 0;
    std::string fileName;
    std::string key;
    if (!machine.PopWord(index) || !machine.PopWord(page) || !machine.PopString(kResumeSaveName, fileName) ||
        !machine.PopString(kResumeSaveName, key)) {
        return;
    }
    // Captured after the operands are popped, so the saved stack no longer holds them.
    const bool saved =
        CResumeState(machine.GetResumeFileStore(), machine.GetProgram(), machine.GetPageTable())
            .Write(fileName, key, machine.Capture());
    // Set after the file is written, so the saved heap still has the slot's earlier value.
    if (!machine.GetPageTable().SetSlot(page, index, saved ? 1 : 0)) {
        machine.ReportOutOfRange(kResumeSaveName, page, index);
    }
    // Not part of the saved stack either; a load restores that stack and pushes its 0 in this
    // place.
    machine.PushWord(1);
}

void RunResumeLoad(IResumeMachine& machine)
{
    std::string fileName;
    std::string key;
    if (!machine.PopString(kResumeLoadName, fileName) || !machine.PopString(kResumeLoadName, key)) {
        return;
    }
    CResumeState resume(machine.GetResumeFileStore(), machine.GetProgram(), machine.GetPageTable());
    ResumeSnapshot state;
    if (resume.Read(fileName, key, state) && machine.Apply(state)) {
        machine.GetPageTable().RebuildFreeList();
        machine.PushWord(0);
        return;
    }
    // Only a checksum mismatch may be passed over; any other failure is fatal and pushes nothing.
    if (!resume.IsChecksumMismatch()) {
        machine.ReportFatalError(common::Format(
            "セーブファイル【 %s 】のロードに失敗しました\nプログラムを停止します"_sj, fileName.c_str()));
        return;
    }
    std::string text = "セーブファイル【 "_sj + fileName + " 】\nの"_sj;
    if (machine.IsDebugMode()) {
        text += "【 "_sj + resume.GetDetail() + " 】"_sj;
    }
    text += "関数CRCが一致していないのでロードできません"_sj;
    // Going on after the message behaves as a load that succeeded, as games have
    // always seen it, although nothing was loaded.
    if (machine.ReportIgnorableError(text)) {
        machine.GetPageTable().RebuildFreeList();
        machine.PushWord(0);
    }
}

}  // namespace ryn3vm
