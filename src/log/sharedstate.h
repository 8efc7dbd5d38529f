#pragma once
// The running program's shared state: the tracker writes it once a second, the connection
// records and the other windows read it. One instance, owned by the main window.

#include <QString>
#include <QStringList>

#include <cstdint>

struct SharedState {
    QString OnlineStatus;           // state text of the last connection reported by this poll
    QString OnlineEntry;            // its phone-book entry, "--" when none
    std::int32_t OnlineSeconds = 0; // connected polls counted for the current connection
    QString DurationText;           // OnlineSeconds as duration text at the last connected poll
    int Recording = 0;              // 1 while the current connection has its row in the log
    QString LogUser;                // the log's Usera value
    QString LogSpeed;               // the log's speed value
    int PromoLoaded = 0;            // 1 once the promotions were reloaded this connection
    QStringList EntryNames;         // phone-book entry names collected through the probe
    std::int64_t trafficDown = -1;  // bytes received by the current connection, -1 if uncounted
    std::int64_t trafficUp = -1;    // bytes it sent, -1 if uncounted
    // How fast it goes now: bytes a second each way over the last few polls, -1 until known.
    std::int64_t speedDown = -1;
    std::int64_t speedUp = -1;
    // What it has cost so far (DurationText's seconds and its bytes at its entry's prices, by
    // the one rule), in ten-thousandths; -1 where its entry has no price.
    std::int64_t runningCost = -1;
};
