/*
 * Runs the once-a-second poll over the shared state. Each poll clears the online fields and calls
 * GetActiveConnections. Its callback, DialUpActiveConnection, fills in the status, the entry and
 * the handle. A status equal to "Connected" drives recording through the Recording flag: going
 * from 0 to 1 inserts a row, each minute (or while rows are pending) rewrites it, and going back
 * to 0 rewrites it a last time. finish and checkpoint give the last writes when the program or the
 * session ends; after finish, poll does nothing.
 */
#include "tracker.h"

#include "connectionrecords.h"
#include "duration.h"

ConnectionTracker::ConnectionTracker(SharedState& state, TDialUp& dialUp,
                                     ConnectionRecords& records, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_dialUp(dialUp)
    , m_records(records)
{
    m_dialUp.Language = TDialUp::English;
    // Both lambdas capture this, so the probe must not call them once the tracker is gone.
    m_dialUp.OnEntryGet = [this](TDialUp* sender, const TDialUp::EntryNameArray& name) {
        isilventry(sender, name);
    };
    m_dialUp.OnActiveConnection =
        [this](TDialUp* sender, std::int32_t handle, ras::RASCONNSTATUSA status,
               const QString& text, const TDialUp::EntryNameArray& entry,
               const TDialUp::DeviceTypeArray& type, const TDialUp::DeviceNameArray& device) {
            DialUpActiveConnection(sender, handle, status, text, entry, type, device);
        };
}

void ConnectionTracker::isilventry(TDialUp*, const TDialUp::EntryNameArray& EntryName)
{
    // Appends each reported name, with no check for duplicates.
    m_state.EntryNames.append(ras::fieldText(EntryName));
}

void ConnectionTracker::DialUpActiveConnection(TDialUp*, std::int32_t Handle, ras::RASCONNSTATUSA,
                                               const QString& StatusString,
                                               const TDialUp::EntryNameArray& EntryName,
                                               const TDialUp::DeviceTypeArray&,
                                               const TDialUp::DeviceNameArray&)
{
    // When several connections report in one poll, the last report wins, and status, entry and
    // handle all come from that same report.
    m_state.OnlineStatus = StatusString;
    m_state.OnlineEntry = ras::fieldText(EntryName);
    m_reportedHandle = Handle;
}

void ConnectionTracker::countTraffic()
{
    // Recording is still 0 on a connection's first connected poll, so the meter starts fresh for
    // each connection.
    if (m_state.Recording == 0)
        m_traffic.restart(); // a new connection
    ras::RasTraffic reading;
    // GetTraffic returns 0 on success; a failed reading still goes to the meter with ok false, and
    // counts the meter does not know become -1.
    const bool ok = m_dialUp.GetTraffic(m_reportedHandle, &reading) == 0;
    m_traffic.sample(m_reportedHandle, ok, reading.bytesReceived, reading.bytesSent);
    m_state.TrafficDown = m_traffic.known() ? std::int64_t(m_traffic.received()) : -1;
    m_state.TrafficUp = m_traffic.known() ? std::int64_t(m_traffic.sent()) : -1;
}

void ConnectionTracker::poll()
{
    if (m_ended)
        return; // the program is ending: its last rewrite is done
    SharedState& s = m_state;
    // Cleared before the probe reports, so a poll with no active connection reads as not
    // connected: the status stays empty and the entry stays "--".
    s.OnlineStatus.clear();
    s.OnlineEntry = QStringLiteral("--");
    m_dialUp.GetActiveConnections();

    const bool connected = s.OnlineStatus == connectedText();
    emit onlineEntryShown(connected ? s.OnlineEntry : noOnlineEntryText());

    bool wrote = false;
    if (!connected) {
        // The connection has just dropped: its row gets a final rewrite before the state is reset.
        if (s.Recording == 1) {
            m_records.writelog(ConnectionRecords::Rewrite);
            wrote = true;
        }
        s.Recording = 0;
        s.OnlineSeconds = 0;
        // The zero-duration text is built once and reused on every offline poll.
        static const QString noDuration = olahwaktu(0);
        s.DurationText = noDuration;
        s.LogUser.clear();
        s.PromoLoaded = 0;
        s.TrafficDown = s.TrafficUp = -1;
    } else {
        countTraffic();
        // Built from the seconds before this poll's increment, so the first connected poll shows
        // 0.
        s.DurationText = olahwaktu(s.OnlineSeconds);
        if (s.Recording == 0) {
            m_records.writelog(ConnectionRecords::Insert);
            s.Recording = 1;
            wrote = true;
        } else if (s.OnlineSeconds % 60 == 0 || m_records.hasPending()) {
            // Every minute; and at every poll while the log could not be written, so that
            // the row holds the full time as soon as it can.
            m_records.writelog(ConnectionRecords::Rewrite);
            wrote = true;
        }
        ++s.OnlineSeconds;

        // PromoLoaded is reset to 0 offline, so the reload is asked for once per connection.
        if (s.OnlineSeconds != 0 && s.PromoLoaded == 0) {
            s.PromoLoaded = 1;
            emit promotionReloadRequested();
        }
    }
    // When this poll wrote nothing but rows are still pending, for example offline after a failed
    // last write, they are tried again.
    if (!wrote && m_records.hasPending())
        m_records.retryPending(); // an ended connection whose row is still unwritten
}

void ConnectionTracker::finish()
{
    if (m_ended)
        return;
    // Set first, so a second finish and any later poll do nothing.
    m_ended = true;
    if (m_state.Recording == 1)
        m_records.writelog(ConnectionRecords::Rewrite);
    m_state.Recording = 0;
    // Waits up to endingWaitMs only when rows are still pending; if they still cannot be written,
    // the warning names the pending file.
    if (m_records.hasPending() && !m_records.finish(endingWaitMs))
        qWarning("dialtally: the usage log could not take the last rows; they are kept in %s "
                 "and written at the next start",
                 qUtf8Printable(ConnectionRecords::pendingPath(m_records.logPath())));
}

void ConnectionTracker::checkpoint()
{
    if (m_ended)
        return;
    // Recording is left as it is: online, the row is rewritten; offline, pending rows are retried.
    if (m_state.Recording == 1)
        m_records.writelog(ConnectionRecords::Rewrite);
    else if (m_records.hasPending())
        m_records.retryPending();
}
