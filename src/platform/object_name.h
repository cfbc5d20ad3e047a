// Names of system-wide objects (mutexes, shared memory) made safe for the host.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A name chosen by a program, escaped so that it is one plain file name: bytes
// outside [A-Za-z0-9_-] become %XX, and an overlong result is shortened with a
// hash so distinct names stay distinct. Never empty, never contains '/'.
std::string EscapeObjectName(std::string_view name);

// $VEYRA_OBJECT_NAMESPACE, escaped, or empty: a prefix that keeps the named
// objects of one run (a test run, say) apart from those of every other run.
std::string ObjectNamespace();

// The private folder for lock files: $XDG_RUNTIME_DIR/veyrarun when the runtime
// folder is set and absolute, else /tmp/veyrarun-<uid>. Created with mode 0700;
// refused (empty result) when it exists but is not a folder owned by this user
// with no access for others.
std::string PrivateRuntimeFolder();

}  // namespace platform
