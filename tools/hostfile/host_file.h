// Files of the host as the developer tools name them (UTF-8, '/' between folders),
// written through the engine's own file writer.
#pragma once

#include <cstddef>
#include <string>

namespace hostfile {

// The engine's name for a host path: Shift_JIS with '\' between folders. False
// when the path has a character Shift_JIS cannot hold.
bool HostToEnginePath(const std::string& hostPath, std::string& enginePath);

// Writes the bytes to the host path through a temporary file beside it that is
// synced and renamed over the target only once every byte is written, so a failed
// write leaves an older file of that name intact.
bool WriteHostFile(const std::string& hostPath, const void* data, std::size_t size);

}  // namespace hostfile
