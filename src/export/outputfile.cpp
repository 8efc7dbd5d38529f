#include "outputfile.h"

#include <QFileInfo>

#include <cstdio>

OutputFile::OutputFile(QString path)
    : m_path(std::move(path))
{}

QString OutputFile::failure(const QString& reason) const
{
    const QString name = m_path == QLatin1String("-") ? QStringLiteral("standard output") : m_path;
    return QStringLiteral("cannot write \"%1\": %2").arg(name, reason);
}

bool OutputFile::open(QString& error)
{
    bool opened = false;
    if (m_path == QLatin1String("-")) {
        m_direct = std::make_unique<QFile>();
        opened = m_direct->open(fileno(stdout), QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    } else if (const QFileInfo info(m_path); info.isDir()) {
        error = failure(QStringLiteral("it is a folder"));
        return false;
    } else if (info.exists() && !info.isFile()) {
        // A FIFO or a device: written to, never replaced by a file of ours.
        m_direct = std::make_unique<QFile>(m_path);
        opened = m_direct->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    } else {
        m_replacing = std::make_unique<QSaveFile>(m_path);
        opened = m_replacing->open(QIODevice::WriteOnly);
    }
    if (!opened)
        error = failure(device()->errorString());
    return opened;
}

QIODevice* OutputFile::device()
{
    if (m_replacing)
        return m_replacing.get();
    return m_direct.get();
}

bool OutputFile::commit(QString& error)
{
    if (m_replacing) {
        // The last buffered bytes are written here, and a full disk says so here: the commit
        // itself would close the file without looking, and put an empty one in place.
        if (!m_replacing->flush()) {
            error = failure(m_replacing->errorString());
            m_replacing->cancelWriting();
            m_replacing->commit(); // only drops the temporary file
            return false;
        }
        if (m_replacing->commit())
            return true;
        error = failure(m_replacing->errorString());
        return false;
    }
    if (m_direct->flush() && m_direct->error() == QFileDevice::NoError) {
        m_direct->close();
        return true;
    }
    error = failure(m_direct->errorString());
    m_direct->close();
    return false;
}

QString OutputFile::writeFailure()
{
    const auto* file = qobject_cast<QFileDevice*>(device());
    if (!file || file->error() == QFileDevice::NoError)
        return {};
    return failure(file->errorString());
}

void OutputFile::cancel()
{
    if (m_replacing)
        m_replacing->cancelWriting();
    if (m_direct)
        m_direct->close();
}
