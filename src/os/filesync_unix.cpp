#include "filesync.h"

#include <cerrno>
#include <unistd.h>

bool syncToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
    const int fd = file.handle();
    // A file system that cannot sync (EINVAL) has what was flushed all the same.
    return fd < 0 || ::fsync(fd) == 0 || errno == EINVAL;
}
