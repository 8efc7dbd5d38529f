#include "tracker.h"

#include "connectionrecords.h"
#include "duration.h"
#include "logfilter.h"

#include <algorithm>
#include <iterator>
#include <utility>

ConnectionTracker::ConnectionTracker(SharedState& state, TDialUp& dialUp,
                                     ConnectionRecords& records, const Clock& clock,
                                     QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_dialUp(dialUp)
    , m_records(records)
    , m_clock(clock)
{
    m_dialUp.Language = TDialUp::English;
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
    m_state.EntryNames.append(m_dialUp.FieldText(EntryName));
}

void ConnectionTracker::DialUpActiveConnection(TDialUp*, std::int32_t Handle, ras::RASCONNSTATUSA,
                                               const QString& StatusString,
                                               const TDialUp::EntryNameArray& EntryName,
                                               const TDialUp::DeviceTypeArray&,
                                               const TDialUp::DeviceNameArray&)
{
    m_state.OnlineStatus = StatusString;
    m_state.OnlineEntry = m_dialUp.FieldText(EntryName);
    // A connection listed twice in one listing is one connection: counted once a poll.
    if (std::none_of(m_reports.begin(), m_reports.end(),
                     [Handle](const Report& r) { return r.handle == Handle; }))
        m_reports.push_back({Handle, StatusString, m_state.OnlineEntry});
}

void ConnectionTracker::countTraffic(Session& session)
{
    ras::RasTraffic reading;
    const bool ok = m_dialUp.GetTraffic(session.handle, &reading) == 0;
    session.traffic.sample(session.handle, ok, reading.bytesReceived, reading.bytesSent);
    session.now.down = session.traffic.known() ? std::int64_t(session.traffic.received()) : -1;
    session.now.up = session.traffic.known() ? std::int64_t(session.traffic.sent()) : -1;
}

void ConnectionTracker::showSession(const Session* shown)
{
    SharedState& s = m_state;
    m_shownRate = shown ? &shown->rate : nullptr;
    if (!shown) {
        s.Recording = 0;
        s.OnlineSeconds = 0;
        static const QString noDuration = olahwaktu(0);
        s.DurationText = noDuration;
        s.LogUser.clear();
        s.PromoLoaded = 0;
        s.trafficDown = s.trafficUp = -1;
        s.speedDown = s.speedUp = -1;
        s.runningCost = -1;
        return;
    }
    s.OnlineStatus = connectedText();
    s.OnlineEntry = shown->now.entry;
    s.Recording = shown->recording ? 1 : 0;
    s.OnlineSeconds = std::int32_t(shown->now.seconds);
    s.DurationText = shown->durationText;
    s.trafficDown = shown->now.down;
    s.trafficUp = shown->now.up;
    s.speedDown = shown->rate.downPerSecond();
    s.speedUp = shown->rate.upPerSecond();
    s.runningCost = shown->cost;
}

void ConnectionTracker::poll()
{
    if (m_ended)
        return; // the program is ending: its last rewrite is done
    SharedState& s = m_state;
    s.OnlineStatus.clear();
    s.OnlineEntry = QStringLiteral("--");
    m_reports.clear();
    m_dialUp.GetActiveConnections();
    const bool firstPoll = std::exchange(m_firstPoll, false);
    const qint64 steady = m_clock.steadyMsecs();

    // Connections that are no longer connected: their last rewrite, and their rows closed.
    bool wrote = false;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        const bool stillConnected =
            std::any_of(m_reports.begin(), m_reports.end(), [&](const Report& r) {
                return r.handle == it->handle && r.status == connectedText();
            });
        if (stillConnected) {
            ++it;
            continue;
        }
        if (it->recording) {
            m_records.write(it->handle, ConnectionRecords::Rewrite, it->now);
            wrote = true;
        }
        m_records.close(it->handle);
        it = m_sessions.erase(it);
    }

    // The connected ones, each counted on its own.
    for (const Report& report : m_reports) {
        if (report.status != connectedText())
            continue;
        auto session = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [&](const Session& x) { return x.handle == report.handle; });
        if (session == m_sessions.end()) {
            Session fresh;
            fresh.handle = report.handle;
            fresh.firstSeen = steady;
            // A connection that came up while the program runs has a new interface, whose
            // counters started at zero: all it carried counts. One already running when the
            // program started counts from its first reading.
            if (!firstPoll)
                fresh.traffic.startFromZero(report.handle);
            m_sessions.push_back(std::move(fresh));
            session = std::prev(m_sessions.end());
        }
        Session& c = *session;
        c.now.entry = report.entry; // shown as listed now; the row keeps the name it began with
        // The seconds gone by since it was first seen, to the nearest (a poll comes a little
        // early or late); a poll later than the next second's is a stall.
        const qint64 seconds = std::max<qint64>(0, (steady - c.firstSeen + 500) / 1000);
        const bool stalled = c.recording && seconds > c.now.seconds;
        c.now.seconds = seconds;
        countTraffic(c);
        c.rate.add(c.now.down, c.now.up);
        c.durationText = olahwaktu(c.now.seconds);
        m_records.sample(c.handle, c.now); // before a write: its bytes are this second's
        if (!c.recording) {
            m_records.write(c.handle, ConnectionRecords::Insert, c.now);
            c.recording = true;
            wrote = true;
        } else if (seconds / 60 > c.minutes || stalled || m_records.hasPending()) {
            // At each whole minute; after a stall, with every second; and at every poll
            // while the log could not be written, so that the row holds the full time as
            // soon as it can.
            m_records.write(c.handle, ConnectionRecords::Rewrite, c.now);
            wrote = true;
        }
        c.minutes = seconds / 60;
        const std::optional<Money> cost = m_records.runningCost(c.handle, c.now);
        c.cost = cost ? cost->units() : -1;
        ++c.now.seconds; // the second under way, which the last rewrite at its end counts
    }

    // The one connected first is shown, as the program's one connection always was.
    const Session* shown = m_sessions.empty() ? nullptr : &m_sessions.front();
    showSession(shown);
    emit onlineEntryShown(shown ? shown->now.entry : noOnlineEntryText());
    if (shown && s.PromoLoaded == 0) {
        s.PromoLoaded = 1;
        emit promotionReloadRequested();
    }
    if (!wrote && (m_records.hasPending() || m_records.owesCompanions()))
        m_records.retryPending(); // an ended connection the log has not taken in full
}

void ConnectionTracker::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    for (Session& c : m_sessions) {
        if (c.recording)
            m_records.write(c.handle, ConnectionRecords::Rewrite, c.now);
        m_records.close(c.handle);
    }
    m_sessions.clear();
    m_state.Recording = 0;
    const bool waiting = m_records.hasPending() || m_records.owesCompanions();
    if (waiting && !m_records.finish(endingWaitMs)) {
        if (!m_records.keptIn().isEmpty())
            qWarning("dialtally: the usage log could not take the last rows; they are kept in "
                     "%s and written at the next start",
                     qUtf8Printable(m_records.keptIn()));
        else
            qWarning("dialtally: the usage log could not take the last rows, and no place on "
                     "the disk could keep them: they are lost");
    } else if (waiting && m_records.owesCompanions() && !m_records.keptIn().isEmpty()) {
        qWarning("dialtally: the usage log took the last rows but not all that goes with them "
                 "(%s); that is kept in %s and written at the next start",
                 qUtf8Printable(m_records.problem()), qUtf8Printable(m_records.keptIn()));
    }
}

void ConnectionTracker::checkpoint()
{
    if (m_ended)
        return;
    for (const Session& c : m_sessions)
        if (c.recording)
            m_records.write(c.handle, ConnectionRecords::Rewrite, c.now);
    if (m_records.hasPending())
        m_records.retryPending();
}

int ConnectionTracker::hangUp(const QString& entry, QString& error)
{
    int asked = 0;
    for (const Session& session : m_sessions) {
        if (!sameEntry(session.now.entry, entry))
            continue;
        if (const std::int32_t result = m_dialUp.hangUp(session.handle); result != 0) {
            if (error.isEmpty())
                error = m_dialUp.StatusText(0, result);
            if (error.isEmpty())
                error = QStringLiteral("Remote access error %1.").arg(result);
            continue;
        }
        ++asked;
    }
    return asked;
}
