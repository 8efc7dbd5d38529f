#pragma once
// Follows each plan's current period while the program runs: the period's use as the log holds
// it, kept up to date by each write of a connection's row (the log is not read again each
// poll), plus what the online connection used since its last write. Warns once per plan,
// period and per cent reached, and keeps the warnings given in the log (table planwarning), so
// that a restart does not give them again. A plan's limit acts once per period likewise (table
// planacted): a hang-up when a connection of its entry is online, else at once. A plan's
// allowances by band warn likewise, each on its own (table planbandwarning); the online
// connection's use since its row's last write counts in the band in force now. While a
// connection is online, its plan is followed in the period the connection began in, whatever
// the wall clock says (past midnight at a period's end, set back or on): its warnings and limit
// act there; once it ends, the plan goes on with today's period.

#include "clock.h"
#include "logview.h"
#include "planperiod.h"
#include "sharedstate.h"

#include <QLocale>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>

#include <map>
#include <vector>

class PlanWatcher : public QObject {
    Q_OBJECT
public:
    PlanWatcher(QSqlDatabase db, const Clock& clock, QLocale locale = QLocale::system(),
                QObject* parent = nullptr);

    // Reads the plans and their periods' use from the log again (at start, after a plan or a
    // price changed, when the log was opened anew), then warns of what is already reached.
    void reload();
    // Follows one write of a connection's row.
    void follow(const LogWrite& write);
    // The poll's picture of the online connection: its use since its row's last write counts
    // too. A new day that starts a new period reads the log again.
    void observe(const SharedState& state);

    // Every plan's standing now, the online connection's use included, in order of entry.
    const std::vector<PlanStanding>& standings() const { return m_shown; }
    // The standing of the entry's plan (any case), or null without one.
    const PlanStanding* standing(const QString& entry) const;

signals:
    // A per cent of a plan was reached; text says it for people.
    void warning(const QString& entry, int percent, const QString& text);
    // A plan's limit is reached and its action is due (once per period, kept in the log
    // first); for a hang-up, a connection of its entry is online.
    void actionDue(const PlanStanding& standing);
    // The standings changed.
    void changed();

private:
    struct Watched {
        PlanStanding logged;               // the period's use as the log holds it
        QSet<int> warned;                  // the per cents warned of in this period
        std::vector<QSet<int>> bandWarned; // the same of each band's allowances
        bool acted = false;                // its limit acted in this period
    };
    // The newest row inserted of an entry in this run, as the log holds it.
    struct Written {
        qint64 id = 0, seconds = 0, bytes = 0;
        QDate day; // when its connection began
        // Charged by a tariff: the row's charge as written, and how to charge more seconds.
        std::optional<qint64> charge;
        QDateTime started;
        std::optional<Tariff> tariff;
        std::optional<Money> perHour;
        QMap<QString, qint64> bandBytes;
    };
    int indexOf(const QString& entry) const; // -1: no plan
    // The day whose period the plan of entry is followed in.
    QDate followedDay(const QString& entry) const;
    void update();
    void refresh(std::size_t plan);
    void warnOfReached(std::size_t plan);
    // Warns of the per cents of an allowance (band -1: the main ones) reached since the last
    // look, kept as given.
    void warnOfReached(std::size_t plan, int band, QSet<int>& warned);
    void actIfDue(std::size_t plan);

    QSqlDatabase m_db;
    const Clock& m_clock;
    QLocale m_locale;
    QDate m_today;
    qint64 m_todayFrom = 0, m_todayUntil = 0; // today's first and the next day's first moment
    std::vector<Watched> m_watched;
    std::vector<PlanStanding> m_shown;
    std::map<QString, Written> m_newestRow; // by entry, as the log folds names
    // The online connection as the last poll saw it (no entry when offline).
    struct Online {
        QString entry;
        qint64 seconds = 0, bytes = 0;
        bool operator==(const Online&) const = default;
    };
    Online m_online;
    QString m_liveKey;   // its entry, folded
    int m_livePlan = -1; // its plan's place, -1 without one
    // What the online connection used since its row's last write, where its row belongs to
    // period (whatever the clock says now).
    void liveUse(const BillingPeriod& period, qint64* seconds, qint64* bytes) const;
    // What the live connection's seconds not yet written add to its row's charge (a tariff's
    // units are not linear in seconds), in ten-thousandths; 0 for an entry priced by the hour.
    qint64 liveCharge(qint64 moreSeconds, qint64 moreBytes) const;
    // The same use counted in the band of its entry's tariff in force now, where the plan has
    // an allowance of that band (the next write puts each second in its own band).
    void liveBandUse(PlanStanding& standing, qint64 seconds, qint64 bytes) const;
};
