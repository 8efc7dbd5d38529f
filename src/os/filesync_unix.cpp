#include "filesync.h"

#include <unistd.h>

bool syncToDisk(QFileDevice& file)
{
    return file.flush() && ::fsync(file.handle()) == 0;
}
