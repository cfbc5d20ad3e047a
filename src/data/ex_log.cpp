/*
 * Builds the analysis log by appending to the caller's string, each entry closed by a line feed
 * and line numbers padded to four places, and hands the finished log to the debug output.
 */
#include "data/ex_log.h"

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"

namespace exfile {

void AppendLogLine(std::string& log, const std::string& text)
{
    log += text;
    log += '\n';
}

void AppendTokenError(std::string& log, const std::string& message, const SToken* token)
{
    // Without a token there is no line number to show.
    if (token == nullptr) {
        AppendLogLine(log, message);
        return;
    }
    log += common::Format("　%4d行目: 【%s】%s"_sj, token->line, token->Lexed(), message);
    log += '\n';
}

void AppendLineError(std::string& log, const std::string& message, int line)
{
    log += common::Format("　%4d行目: %s"_sj, line, message);
    log += '\n';
}

void PrintLog(const std::string& log)
{
    common::DebugOutput(log + "\n");
}

}  // namespace exfile
