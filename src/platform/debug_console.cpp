/*
 * Sends engine text to standard output or standard error as UTF-8, or hands it unconverted to a
 * replacement function while one is set.
 */
#include "platform/debug_console.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/codepage.h"
#include "platform/fd_write.h"

namespace platform {

namespace {

std::mutex& SinkLock()
{
    static std::mutex lock;
    return lock;
}

TextSink& DebuggerSink()
{
    static TextSink sink;
    return sink;
}

TextSink& ConsoleSink()
{
    static TextSink sink;
    return sink;
}

void Emit(TextSink& sink, int fd, std::string_view text, bool lineEnd)
{
    // Held through the sink call and the write, so output from several threads does not mix. The
    // mutex is not recursive: a sink must not write to or replace a channel itself.
    std::lock_guard guard(SinkLock());
    if (sink) {
        // A sink gets no line end, even for a console line.
        sink(text);
        return;
    }
    std::string bytes;
    SjisToUtf8(std::string(text), bytes);
    if (lineEnd) {
        bytes += '\n';
    }
    WriteFully(fd, bytes.data(), bytes.size());
}

}  // namespace

void WriteDebuggerText(std::string_view text)
{
    Emit(DebuggerSink(), STDERR_FILENO, text, false);
}

void WriteConsoleLine(std::string_view text)
{
    Emit(ConsoleSink(), STDOUT_FILENO, text, true);
}

void SetDebuggerTextSink(TextSink sink)
{
    std::lock_guard guard(SinkLock());
    DebuggerSink() = std::move(sink);
}

void SetConsoleSink(TextSink sink)
{
    std::lock_guard guard(SinkLock());
    ConsoleSink() = std::move(sink);
}

}  // namespace platform
