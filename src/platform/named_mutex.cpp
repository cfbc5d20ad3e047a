#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "platform/object_name.h"

namespace platform {

NamedMutex::~NamedMutex()
{
    Close();
}

bool NamedMutex::Create(std::string_view name)
{
    Close();
    const std::string folder = PrivateRuntimeFolder();
    return !folder.empty() && Lock(folder + "/" + ObjectStem(name) + ".lock");
}

bool NamedMutex::Lock(const std::string& path)
{
    Close();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    // flock locks belong to the open file description, so a second open in this
    // same process conflicts just as another process does. The file is never
    // unlinked: removing it would let a newcomer lock a fresh inode while the
    // holder still locks the old one.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void NamedMutex::Close()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform
