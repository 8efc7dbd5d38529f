/*
 * Finds the executable's folder through /proc/self/exe, falling back to argv0, and decodes every
 * argv entry in the local 8-bit encoding.
 */
#include "selfpath.h"

#include <QFileInfo>
#include <QStringList>

QString executableFolder(const char* argv0)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty())
        return QFileInfo(self).absolutePath();
    // Without /proc the canonical path is empty, and a relative argv0 is resolved against the
    // current folder.
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}

QStringList commandLineArguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
