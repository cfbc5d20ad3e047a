/*
 * Takes the size from fstat, sizes the buffer once, then reads from the descriptor's current
 * position until it is full.
 */
#include "platform/fd_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool ReadRegularFile(int fd, std::uint64_t limit, std::vector<std::uint8_t>& data)
{
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit;
    if (ok) {
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (ok && got < data.size()) {
            ssize_t n = read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Zero here means the file ended early, for instance cut short after fstat, and fails
            // like an error.
            ok = n > 0;
            got += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }
    if (!ok) {
        data.clear();
    }
    return ok;
}

}  // namespace platform
