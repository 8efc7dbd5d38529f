#pragma once
// The once-a-second poll: asks the probe which connections are up, counts the seconds each has
// been "Connected" and has its row written while it lasts. Each connection (told apart by its
// handle) is counted on its own, with its own row, seconds and traffic; the shared state
// shows the first one connected, as the program always showed its one connection.
//
// A connection's seconds are the steady time gone by since the poll first saw it connected
// (clock.h), not the polls counted: a poll held back (the program stopped, busy, a machine
// suspended with the link up) loses no second of what the provider bills. The row is
// rewritten at the first poll at or past each whole minute, and at once after such a stall.

#include "clock.h"
#include "connectionrecords.h"
#include "dialup.h"
#include "sharedstate.h"
#include "traffic.h"

#include <QObject>

#include <vector>

class ConnectionTracker : public QObject {
    Q_OBJECT
public:
    // Binds the probe's two events to this tracker's handlers.
    ConnectionTracker(SharedState& state, TDialUp& dialUp, ConnectionRecords& records,
                      const Clock& clock, QObject* parent = nullptr);

    void isilventry(TDialUp* Sender, const TDialUp::EntryNameArray& EntryName);
    void DialUpActiveConnection(TDialUp* Sender, std::int32_t Handle, ras::RASCONNSTATUSA Status,
                                const QString& StatusString,
                                const TDialUp::EntryNameArray& EntryName,
                                const TDialUp::DeviceTypeArray& DeviceType,
                                const TDialUp::DeviceNameArray& DeviceName);

    // One tick of the poll; none records once the program is ending.
    void poll();
    // The program ends: the row being recorded gets its last rewrite, once, waiting up to
    // endingWaitMs for another program's hold on the log (what still cannot be written waits
    // for the next start in the pending file); later polls record nothing.
    void finish();
    static constexpr int endingWaitMs = 5000;
    bool ended() const { return m_ended; }
    // The session may end: bring the row up to date, keep recording.
    void checkpoint();
    // Asks the service to end every connected connection of entry (names compared as the log
    // compares them). How many it was asked to end, and the service's text for a refusal in
    // error (the first); the next polls see them end and finish their rows.
    int hangUp(const QString& entry, QString& error);
    // The shown connection's counts of the last minutes (for its speed graph); null offline.
    const TrafficRate* shownRate() const { return m_shownRate; }

    static QString noOnlineEntryText() { return QStringLiteral("No online entry"); }
    static QString connectedText() { return QStringLiteral("Connected"); }

signals:
    // What the main window shows as the online entry.
    void onlineEntryShown(const QString& text);
    // The first connected poll of a connection: reload the promotions.
    void promotionReloadRequested();

private:
    // One connection being counted.
    struct Session {
        std::int32_t handle = 0;
        bool recording = false; // once its row is in the log
        TrafficMeter traffic;
        TrafficRate rate; // its counts of the last minutes, for its speed
        // What its row is written with: the entry as listed now, the seconds it has been
        // connected (one more than at the last poll: the second under way), and the traffic.
        ConnectionRecords::Figures now;
        // The duration shown: that of the seconds at the last connected poll; and what they
        // cost (ten-thousandths; -1 without a price).
        QString durationText;
        std::int64_t cost = -1;
        qint64 firstSeen = 0; // the steady time of the poll that first saw it connected
        qint64 minutes = 0;   // the whole minutes its row was last rewritten at
    };
    // What one poll's probe reported of one connection.
    struct Report {
        std::int32_t handle;
        QString status, entry;
    };

    // Takes this poll's reading of a connected connection's byte counters.
    void countTraffic(Session& session);
    void showSession(const Session* shown);

    SharedState& m_state;
    TDialUp& m_dialUp;
    ConnectionRecords& m_records;
    const Clock& m_clock;
    bool m_ended = false;
    bool m_firstPoll = true;         // connections seen then were running before the program
    std::vector<Report> m_reports;   // this poll's, in the probe's order
    std::vector<Session> m_sessions; // the connected connections, oldest first
    const TrafficRate* m_shownRate = nullptr; // of the session shown, until the next poll
};
