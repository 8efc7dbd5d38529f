/*
 * Keeps the last noted file identity behind a mutex, so one thread records it while another reads
 * it.
 */
#include "ownwrites.h"

#include "fileidentity.h"

#include <QMutexLocker>

void OwnWrites::noteWritten(const QString& path)
{
    const QByteArray identity = fileIdentity(path);
    const QMutexLocker lock(&m_mutex);
    m_identity = identity;
}

QByteArray OwnWrites::last() const
{
    const QMutexLocker lock(&m_mutex);
    return m_identity;
}
