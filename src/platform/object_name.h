// Names of system-wide objects (mutexes, shared memory) made safe for the host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A name chosen by a program, escaped so that it is one plain file name: bytes
// outside [A-Za-z0-9_-] become %XX, and an overlong result is shortened with a
// hash so distinct names stay distinct. Never empty, never contains '/'.
std::string EscapeObjectName(std::string_view name);

// The part of a host name that stands for the named object `name` of this run:
// the namespace and "+" when there is one, then the escaped name (what the
// single-instance lock and the shared memory are named from). One longer than
// `maxLength` keeps its start and ends in "~" and a hash of the whole.
std::string ObjectStem(std::string_view name, std::size_t maxLength = std::string::npos);

// The name an escaped name stood for; false, with `name` empty, for a text
// EscapeObjectName does not make (a shortened one among them).
bool UnescapeObjectName(std::string_view escaped, std::string& name);

// Reads back a text written with %XX escapes (upper-case hexadecimal), the
// empty text written as "%"; every other byte stands for itself. False for a
// "%" without two such digits after it.
bool DecodePercentEscapes(std::string_view text, std::string& out);

// $VEYRA_OBJECT_NAMESPACE, escaped, or empty: a prefix that keeps the named
// objects of one run (a test run, say) apart from those of every other run.
std::string ObjectNamespace();

// The private folder for lock files: $XDG_RUNTIME_DIR/veyrarun when the runtime
// folder is set and absolute, else /tmp/veyrarun-<uid>. Created with mode 0700;
// refused (empty result) when it exists but is not a folder owned by this user
// with no access for others.
std::string PrivateRuntimeFolder();

}  // namespace platform
