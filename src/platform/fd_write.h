// Writing a whole buffer to a file descriptor, through short writes and signals.
#pragma once

#include <cstddef>

namespace platform {

// False when the descriptor stops taking bytes before all are written.
bool WriteFully(int fd, const void* data, std::size_t count);

}  // namespace platform
