// The analysis log that every stage of a definition load appends its lines to.
#pragma once

#include <string>

#include "data/ex_token.h"

namespace exfile {

void AppendLogLine(std::string& log, const std::string& text);
// "　%4d行目: 【%s】%s" with the token's line and lexed text; the plain message without a token.
void AppendTokenError(std::string& log, const std::string& message, const SToken* token);
void AppendLineError(std::string& log, const std::string& message, int line);
// The log and a line end to the debug output.
void PrintLog(const std::string& log);

}  // namespace exfile
