// dpclient --authoring NUMBER: the authoring tool's end of the debug output. It
// listens where the engine started with "-H NUMBER" looks for its authoring
// tool, and prints each debug text that arrives, acknowledging it.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/debug_socket.h"

namespace dpclient {

class CAuthoringSession {
public:
    explicit CAuthoringSession(std::ostream& out) : m_out(out) {}

    // Listens in the authoring tool's folder for `number`; false when it cannot.
    bool Open(std::uint64_t number);
    const std::string& GetPath() const { return m_server.Path(); }
    // Waits up to `timeoutMs` for engines and texts and prints the texts that
    // came (UTF-8, as they are: a text ends its own lines). The number of texts.
    int Serve(int timeoutMs);

    static const char* Usage();

private:
    std::ostream& m_out;
    platform::DebugSocketServer m_server;
    std::vector<std::unique_ptr<platform::DebugConnection>> m_engines;
};

}  // namespace dpclient
