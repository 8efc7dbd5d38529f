#include "selfpath.h"

#include <QFileInfo>

QString executableFolder(const char* argv0)
{
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}
