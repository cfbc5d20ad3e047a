// Run-time error reports, the ignore list and the call-stack listing.
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "vm/demangle.h"
#include "vm/func_page.h"
#include "vm/tessel_vm.h"

namespace ryn3vm {

void CTesselVM::Stop()
{
    m_executing = false;
    // Only a run in progress falls back to kChecking; kStopped and other states are kept, while
    // the stop count rises on every call.
    if (m_runState == runstate::kRun) {
        m_runState = runstate::kChecking;
    }
    ++m_stopCount;
}

// Shows one error and hands the answer back, from the installed presenter if there is one and
// otherwise from the dialog. The call stack is gathered first so that either receives it, and the
// dump is written only after the answer.
int CTesselVM::ShowError(const std::string& text, bool continueAllowed, bool& skipFromNowOn)
{
    usernotice::CVMErrorDialog dialog;
    dialog.message = text;
    dialog.continueAllowed = continueAllowed;
    std::vector<std::string> callStack = GetCallStackNames();
    m_lastErrorText = text;
    const int result = m_errorPresenter ? m_errorPresenter(dialog, callStack)
                                        : dialog.Open(m_instance, usernotice::GetOwnerWindow(), callStack);
    skipFromNowOn = dialog.skipFromNowOn;
    WriteErrorDump();
    return result;
}

void CTesselVM::WriteErrorDump()
{
    if (m_dumpWriter && m_dumpWriter()) {
        usernotice::ShowMessage(
            "セーブフォルダに「ダンプファイル_メモリ.qsv／ダンプファイル_ストレージ.qsv」を出力しています。\n"_sj
            "このデータはエラーが発生する直前のレジュームセーブデータです。\n"_sj
            "このデータと、実行中のゲームを実行フォルダごとチームのプログラマに提出してください。\n\n"_sj
            "※ ゲームを再起動するとダンプファイルが上書きされてしまいます。注意してください。"_sj);
    }
}

// Returns false on both paths, so a caller can pass the result on as its own failure, as
// ReportInstructionError does.
bool CTesselVM::ReportFatalError(const std::string& text)
{
    if (m_runState == runstate::kStopped) {
        return false;
    }
    bool skip = false;
    ShowError(text, false, skip);
    Stop();
    return false;
}

// True means the error was shown and answered with a non-zero result; an error not shown and one
// answered with 0 both give false.
bool CTesselVM::ReportIgnorableError(const std::string& text)
{
    if (!m_executing || IsErrorIgnored(text)) {
        return false;
    }
    bool skip = false;
    if (ShowError(text, true, skip) == 0) {
        Stop();
        return false;
    }
    if (skip) {
        // Both collections are keyed by m_ip and filled together, so the same text stays quiet
        // only at this position and a different text there is still reported.
        m_ignoredOffsets.insert(m_ip);
        m_ignoredErrors[m_ip].insert(text);
    }
    return true;
}

bool CTesselVM::ReportInstructionError(const char* name, const std::string& text)
{
    return ReportFatalError(common::Format("【 %s 】命令\n%s"_sj, name, text));
}

// Does not test the index itself: the caller has found it out of range, and the page's variable
// count only goes into the text.
bool CTesselVM::ReportOutOfRange(const char* name, int page, int index)
{
    const int count = m_pageTable.GetVarCount(page);
    if (m_pageTable.IsArrayPage(page)) {
        return ReportInstructionError(
            name, common::Format("配列への範囲外アクセスエラー\n(Page : %d, Index : %d)\n要素数 = %d"_sj,
                                 page, index, count));
    }
    return ReportInstructionError(
        name,
        common::Format("範囲外アクセスエラー\n(Page = %d, Index = %d)\n要素数 = %d"_sj, page, index, count));
}

bool CTesselVM::IsErrorIgnored(const std::string& text) const
{
    if (m_ignoredOffsets.count(m_ip) == 0) {
        return false;
    }
    const auto entry = m_ignoredErrors.find(m_ip);
    return entry != m_ignoredErrors.end() && entry->second.count(text) != 0;
}

std::vector<std::string> CTesselVM::GetCallStackNames() const
{
    std::vector<std::string> names;
    if (!IsDebugMode()) {
        return names;
    }
    // The running function first; the bottom entry of the stack stands for no function.
    for (int i = 0; i + 1 < m_frames.GetSize(); ++i) {
        const std::string name = GetCallStackFunctionName(i);
        if (!name.empty()) {
            names.push_back(DemangleFunctionName(name));
        }
    }
    return names;
}

std::string CTesselVM::GetCallStackFunctionName(int i) const
{
    // i counts down from the newest frame: with 4 frames, 0 reads entry 3 and 2 reads entry 1,
    // while 3 is refused because entry 0 is the bottom one.
    if (!IsDebugMode() || i < 0 || i + 1 >= m_frames.GetSize()) {
        return {};
    }
    const CFuncPage* page = m_pageTable.GetFuncPage(m_frames.At(m_frames.GetSize() - 1 - i).localPage);
    if (page == nullptr || page->GetFunction() == nullptr) {
        return {};
    }
    return page->GetFunction()->name;
}

}  // namespace ryn3vm
