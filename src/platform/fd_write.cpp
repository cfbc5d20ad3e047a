/*
 * Repeats write on what is left, moving past the bytes each call took.
 */
#include "platform/fd_write.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

bool WriteFully(int fd, const void* data, std::size_t count)
{
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = write(fd, p, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, so the loop cannot spin without progress.
        if (n <= 0) {
            return false;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace platform
