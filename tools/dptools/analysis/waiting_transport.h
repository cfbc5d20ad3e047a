// The debugger link's requests over a tool's link on GLib's main loop: each is
// waited for by turning the loop, so the window keeps drawing and the engine's
// own messages are acknowledged meanwhile.
#pragma once

#include "dpdebugger/debugger_link.h"
#include "dptools/common/tool_link.h"

typedef struct _GMainContext GMainContext;

namespace dpanalysistool {

// `context` is the one the link watches (null: the default context). Must not be
// used from inside a handler of the link itself, whose watch does not run again
// until the handler returns.
dpdebugger::CDebuggerLink::Transport WaitingTransport(dptools::CToolLink& link,
                                                      GMainContext* context = nullptr);

}  // namespace dpanalysistool
