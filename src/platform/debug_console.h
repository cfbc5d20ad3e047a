// The developer's text channels: the debugger output and the console.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Engine text (Shift_JIS) to standard error, where a debugger or the terminal
// shows it; written unchanged except for the conversion to UTF-8.
void WriteDebuggerText(std::string_view text);
// Engine text and one line end to standard output.
void WriteConsoleLine(std::string_view text);

// Replaces a channel with `sink` (the text as given, before conversion); an empty
// function restores the real channel. For tests and embedding hosts.
using TextSink = std::function<void(std::string_view)>;
void SetDebuggerTextSink(TextSink sink);
void SetConsoleSink(TextSink sink);

}  // namespace platform
