#pragma once
// The listed part of the log: the rows the grid shows, their count, total time and total cost,
// and erasing exactly those rows.

#include "cost.h"
#include "listedrows.h"
#include "logfilter.h"
#include "money.h"
#include "sqlrun.h"
#include "tariff.h"

#include <QDate>
#include <QLocale>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <optional>
#include <vector>

class LogPageModel;

struct LogTotals {
    qint64 count = 0;
    qint64 seconds = 0;
    CostSum cost;     // of the rows whose entry has a price, exact
    qint64 maxId = 0; // the newest listed row, 0 when none
    // The bytes of the rows whose traffic was counted, and how many rows had no counters.
    qint64 down = 0, up = 0, uncounted = 0;
};

// One write of a connection's row, as the log view needs it to follow without a requery.
struct LogWrite {
    qint64 id = 0;
    bool inserted = false; // a new row; else a rewrite of the row's seconds
    bool reopened = false; // the log file was opened afresh before it: anything may differ
    QString entry, bulan, tahun;
    qint64 previousSeconds = 0; // what the row held before (0 for a new row)
    qint64 seconds = 0;
    // Its traffic each way, the same way (0: not counted).
    qint64 previousDown = 0, previousUp = 0, down = 0, up = 0;
    bool previousCounted = true, counted = false; // whether its traffic was and is counted
    QDate day;                                    // the day the connection began
    // An entry billed by a tariff: the row's charge before and now (ten-thousandths), which
    // replace its seconds at the cost per hour.
    bool charged = false;
    qint64 previousCharge = 0, charge = 0;
    // And how its connection is charged: when it began (local time), its tariff and the
    // entry's cost per hour, and the bytes written of each band; what seconds and bytes not
    // yet written will cost.
    QDateTime started;
    std::optional<Tariff> tariff;
    std::optional<Money> perHour;
    QMap<QString, qint64> bandBytes;

    qint64 previousBytes() const { return previousDown + previousUp; }
    qint64 bytes() const { return down + up; }
};

// Whether the row a write wrote is one of the filter's (its month, year and entry; the
// machine is not looked at: writes are this machine's).
bool rowOfFilter(const LogFilter& filter, const LogWrite& write);

// The totals as the main window shows them.
struct LogTotalsText {
    QString count = QStringLiteral("0");
    QString time = QStringLiteral("0");
    QString cost = QStringLiteral("0");
    // "12.3 MB", "at least 12.3 MB" where some rows had no counters, "not counted" where none
    // had; and each way, for its tip.
    QString traffic = QStringLiteral("0");
    QString trafficDetail;
};

// Why some of the filter's rows cannot be priced: each tariff of their entries that cannot be
// read, said with its entry (empty: every row can be priced).
QStringList pricingProblems(const QSqlDatabase& db, const LogFilter& filter);

// Count, seconds, cost and traffic of the filter's rows; nothing when the log cannot be read.
std::optional<LogTotals> queryTotals(const QSqlDatabase& db, const LogFilter& filter);
// The same without the cost and the traffic (left at zero): one pass over the rows, for what
// prints no total.
std::optional<LogTotals> queryCounts(const QSqlDatabase& db, const LogFilter& filter);
// The prices of a row's entry: its stored cost per hour and its plan's price per MB (in
// ten-thousandths), each where it has one.
// What a write adds to its row's use (a rewrite: the difference), for addCost (cost.h).
Use writeUse(const LogWrite& write);

LogTotalsText totalsText(const LogTotals& totals, const QLocale& locale);
// What an output says of a log that gave read rows of the counted ones it lists.
QString damagedLogText(qint64 read, qint64 counted);
// The entry names found in the log, in the log's order of names (without regard to case), each
// once: names that differ only in case are one entry, as the filter lists them.
QStringList loggedEntries(const QSqlDatabase& db);

class LogView : public QObject {
    Q_OBJECT
public:
    LogView(QSqlDatabase db, QLocale locale, QObject* parent = nullptr);

    // The grid's rows: date, time, entry and duration, newest first, fetched as they are shown.
    LogPageModel* model() const { return ADOQuery1; }

    // The log the next requery lists: this machine's, or the copy of the shared log.
    void setSource(const QSqlDatabase& db);
    const QSqlDatabase& source() const { return m_db; }
    // Builds the condition that the next requery uses.
    void sortlog(const FilterChoice& choice, QDate today = {}, int billingDay = 1);
    // ... limited to one machine of the shared log's copy (empty: every machine).
    void setMachine(const QString& machine) { m_built.machine = machine; }
    // Requeries the grid and the totals with the condition last built.
    bool showlog();
    // Follows one write of a connection's row: the listing and its totals become exactly what
    // showlog would make of them, without scanning the log.
    bool applyWrite(const LogWrite& write);
    // The ids of the rows the last requery listed.
    QList<qint64> listedIds() const;
    // Erases exactly the rows the last requery listed, then requeries.
    bool clearListed(QString& error);
    // Erases the rows with these ids, then requeries.
    bool deleteRows(const QList<qint64>& ids, QString& error);
    // Puts back the rows the last clear or delete erased, then requeries.
    bool undoErase(qint64* restored, QString& error);
    // How many rows an undo would put back.
    qint64 undoableRows() const;
    // Whether an undo would put any back (without counting them).
    bool canUndo() const;

    const LogFilter& FilterAliased() const { return m_built; }
    // Why some listed rows cannot be priced (a tariff that cannot be read); empty when all can.
    const QString& pricingProblem() const { return m_pricingProblem; }
    const ListedRows& listed() const { return m_listed; }
    const LogTotalsText& totals() const { return m_totals; }

signals:
    // After each requery of the grid and each write it follows, with the new totals.
    void shown(const LogTotalsText& totals);
    // After each requery of the grid: what it lists may be anything.
    void requeried();
    // Before a write is followed (a write of a log opened anew is not: it requeries).
    void written(const LogWrite& write);
    // After a requery, when what pricingProblem() says changed.
    void pricingProblemChanged(const QString& problem);

private:
    QSqlDatabase m_db;
    QLocale m_locale;
    void addCost(const LogWrite& write);

    LogPageModel* ADOQuery1;
    LogFilter m_built;
    ListedRows m_listed;
    bool m_anyListed = false;
    LogTotals m_sums;
    LogTotalsText m_totals;
    QString m_pricingProblem;
};
