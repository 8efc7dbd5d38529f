#include "filesync.h"

#include <io.h>

bool syncToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
    // Best effort: the handle may not be the C library's here, and what was flushed is with
    // the system either way.
    if (const int fd = file.handle(); fd >= 0)
        ::_commit(fd);
    return true;
}
