/*
 * Makes a blocking call out of the link's answer-by-callback requests: the answer fills a shared
 * record, and the loop is turned until the record is marked finished or the link has ended.
 */
#include "dptools/analysis/waiting_transport.h"

#include <glib.h>

#include <memory>

namespace dpanalysistool {

dpdebugger::CDebuggerLink::Transport WaitingTransport(dptools::CToolLink& link, GMainContext* context)
{
    return [&link, context](const platform::DebugFrame& request, std::vector<platform::DebugFrame>& replies,
                            std::string& refusal) {
        // Shared with the answer, which may come after a wait that ended with the link.
        struct SWait {
            bool finished = false;
            bool ok = false;
            std::vector<platform::DebugFrame> replies;
        };
        auto wait = std::make_shared<SWait>();
        link.Request(
            request.message, request.wParam, request.lParam,
            [wait](bool ok, const std::vector<platform::DebugFrame>& got) {
                wait->finished = true;
                wait->ok = ok;
                wait->replies = got;
            },
            request.mapping, request.block);
        // TRUE lets the iteration sleep until some source is ready. That source may be a timer or
        // a widget, so the caller's own handlers can run again before this call returns.
        while (!wait->finished && link.IsOpen()) {
            g_main_context_iteration(context, TRUE);
        }
        replies = wait->replies;
        refusal = link.GetRefusal();
        return wait->finished && wait->ok;
    };
}

}  // namespace dpanalysistool
