// String instructions.
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "vm/tessel_vm.h"

namespace ryn3vm {

// The operand is a number in the program's string table. Its text becomes a new page, whose number
// is pushed even if negative, so the program finds a result word either way.
void CTesselVM::OpNewString()
{
    const std::int32_t number = ReadOperand(0);
    if (number < 0 || number >= m_program.GetStringCount()) {
        ReportInstructionError("NewString",
                               common::Format("存在しない文字列データです\n文字列番号 = %d"_sj, number));
    }
    const int page = m_pageTable.CreateStringPage(m_program.GetString(number));
    if (page < 0) {
        ReportInstructionError("NewString", "文字列ページの生成に失敗しました"_sj);
    }
    PushWord(page);
}

}  // namespace ryn3vm
