#pragma once
// The once-a-second poll: asks the probe which connection is up, counts the seconds it has
// been "Connected" and has its row written while it lasts.

#include "dialup.h"
#include "sharedstate.h"
#include "traffic.h"

#include <QObject>

class ConnectionRecords;

class ConnectionTracker : public QObject {
    Q_OBJECT
public:
    // Binds the probe's two events to this tracker's handlers.
    ConnectionTracker(SharedState& state, TDialUp& dialUp, ConnectionRecords& records,
                      QObject* parent = nullptr);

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

    static QString noOnlineEntryText() { return QStringLiteral("No online entry"); }
    static QString connectedText() { return QStringLiteral("Connected"); }

signals:
    // What the main window shows as the online entry.
    void onlineEntryShown(const QString& text);
    // The first connected poll of a connection: reload the promotions.
    void promotionReloadRequested();

private:
    SharedState& m_state;
    TDialUp& m_dialUp;
    // Takes this poll's reading of the connected connection's byte counters.
    void countTraffic();

    ConnectionRecords& m_records;
    bool m_ended = false;
    std::int32_t m_reportedHandle = 0; // the connection the last report of this poll was about
    TrafficMeter m_traffic;
};
