#include "filesync.h"

#include <io.h>

bool syncToDisk(QFileDevice& file)
{
    return file.flush() && ::_commit(file.handle()) == 0;
}
