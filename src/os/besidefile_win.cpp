/*
 * Implements the files kept beside the log with Qt on Windows. Links and junctions are detected by
 * QFileInfo and refused. Writes go through QSaveFile and reads through QFile, capped at maxBytes.
 */
#include "besidefile.h"

#include "filesync.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString besideFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction())
        return QStringLiteral("it is a link (to %1), which is left as it is")
            .arg(info.symLinkTarget());
    if (info.exists() && !info.isFile())
        return QStringLiteral("it is not a plain file, which is left as it is");
    return {};
}

bool writeBesideFile(const QString& path, const QByteArray& content, QString& error)
{
    if (error = besideFileProblem(path); !error.isEmpty())
        return false;
    // Written beside it and moved over it (MoveFileEx replaces the name).
    QSaveFile file(path);
    // Without a temporary file, QSaveFile would write over the path in place; this makes it fail
    // instead.
    file.setDirectWriteFallback(false);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
        syncToDisk(file) && file.commit())
        return true;
    error = file.errorString();
    return false;
}

std::optional<QByteArray> readBesideFile(const QString& path, qint64 maxBytes, QString& error)
{
    error.clear();
    // A dangling link does not exist yet is a link, so it goes on to be refused rather than read
    // as missing.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return std::nullopt;
    if (error = besideFileProblem(path); !error.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    return file.read(maxBytes);
}

bool removeBesideFile(const QString& path, QString& error)
{
    if (error = besideFileProblem(path); !error.isEmpty())
        return false;
    QFile file(path);
    if (file.exists() && !file.remove()) {
        error = file.errorString();
        return false;
    }
    return true;
}
