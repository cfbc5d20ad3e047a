/*
 * Replaces three callbacks of libjpeg's standard error manager: text goes to the debug output, and
 * errors, with a premature end of data among them, leave by longjmp.
 */
#include "images/jpeg_error.h"

#include <jerror.h>

#include <string>

#include "base/debug_output.h"

namespace decodecg {

namespace {

void ReportMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX] = {};
    info->err->format_message(info, text);
    common::DebugOutputLine(std::string("JPEG: ") + text);
}

[[noreturn]] void ExitWithError(j_common_ptr info)
{
    ReportMessage(info);
    // The cast holds because base is the first member of JpegErrorManager; moving it would make
    // jump point at the wrong memory.
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void EmitMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        ExitWithError(info);
    }
    if (level < 0) {
        ++info->err->num_warnings;
    }
}

}  // namespace

jpeg_error_mgr* InstallJpegErrorManager(JpegErrorManager& manager)
{
    // Fills in all the standard callbacks, so the replacements must come after it.
    jpeg_error_mgr* base = jpeg_std_error(&manager.base);
    base->error_exit = ExitWithError;
    base->emit_message = EmitMessage;
    base->output_message = ReportMessage;
    return base;
}

}  // namespace decodecg
