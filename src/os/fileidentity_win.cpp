#include "fileidentity.h"

#include <QDateTime>
#include <QFileInfo>

QByteArray fileIdentity(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return QByteArray::number(info.size()) + ':' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}
