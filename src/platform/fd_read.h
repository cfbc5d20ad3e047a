// Reading a whole regular file from a file descriptor, through short reads and
// signals.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// False (and `data` empty) when the descriptor is no regular file, the file is
// larger than `limit`, or it ends before its stated size. The caller closes fd.
bool ReadRegularFile(int fd, std::uint64_t limit, std::vector<std::uint8_t>& data);

}  // namespace platform
