/*
 * Wires a shared log sync into the window. Each written row is passed on by its id, the log panel
 * follows mirror updates and erasures, and the status line and changed() follow the sync's state.
 * Without a sync, only a settings problem, if one is given, reaches the status line.
 */
#include "sharedlogpresence.h"

#include "connectionrecords.h"
#include "logpanel.h"
#include "sharedsync.h"
#include "statuspanel.h"

#include <utility>

SharedLogPresence::SharedLogPresence(SharedLogSync* sync, const QString& problem,
                                     ConnectionRecords& records, LogPanel& log, StatusPanel& status,
                                     std::function<bool()> seen, QObject* parent)
    : QObject(parent)
    , m_sync(sync)
{
    if (!sync) {
        if (!problem.isEmpty())
            status.showSharedLog(QStringLiteral("shared log not used: wrong setting"), problem);
        return;
    }
    connect(&records, &ConnectionRecords::written, sync,
            [sync](const LogWrite& write) { sync->rowWritten(write.id); });
    connect(sync, &SharedLogSync::mirrorUpdated, &log,
            [&log, seen = std::move(seen)] { log.sharedCopyUpdated(seen()); });
    connect(sync, &SharedLogSync::erased, &log,
            [&log](qint64, const QString& why) { log.sharedRowsErased(why); });
    connect(sync, &SharedLogSync::changed, this, [this, sync, &status] {
        status.showSharedLog(sync->statusText(), sync->problem());
        emit changed();
    });
    // Shows the current state now rather than waiting for the first changed signal.
    status.showSharedLog(sync->statusText(), sync->problem());
}

QString SharedLogPresence::trayLine() const
{
    return m_sync ? m_sync->statusText() : QString();
}
