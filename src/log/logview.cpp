#include "logview.h"

#include "charges.h"
#include "duration.h"
#include "entryname.h"
#include "erasedrows.h"
#include "pricebook.h"
#include "sqlrun.h"
#include "traffic.h"

#include "logpagemodel.h"

#include <QSqlError>

namespace {

void warn(const char* what, const QSqlQuery& q)
{
    qWarning("dialtally: %s: %s", what, qUtf8Printable(q.lastError().text()));
}

void warn(const char* what, const QString& error)
{
    qWarning("dialtally: %s: %s", what, qUtf8Printable(error));
}

} // namespace

std::optional<LogTotals> queryCounts(const QSqlDatabase& db, const LogFilter& filter)
{
    QString error;
    if (!ensurePricing(db, error)) {
        warn("the totals cannot be read", error);
        return std::nullopt;
    }
    const SqlCondition where = logCondition(filter, QStringLiteral("a"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!execWith(
            q, QStringLiteral("SELECT COUNT(*), SUM(a.waktua), MAX(a.id) FROM log a ") + where.text,
            where.values) ||
        !q.next()) {
        warn("the totals cannot be read", q);
        return std::nullopt;
    }
    LogTotals totals;
    totals.count = q.value(0).toLongLong();
    totals.seconds = q.value(1).toLongLong();
    totals.maxId = q.value(2).toLongLong(); // 0 when nothing is listed
    return totals;
}

QStringList pricingProblems(const QSqlDatabase& db, const LogFilter& filter)
{
    QStringList problems;
    if (QString error; !ensurePricing(db, error))
        return {error};
    // A lookup along the index on Entry for each entry whose tariff cannot be read (rarely
    // any).
    const SqlCondition where = logCondition(filter, QStringLiteral("a"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!execWith(q,
                  QStringLiteral("SELECT DISTINCT ep.problem FROM temp.entryprice ep WHERE "
                                 "ep.problem IS NOT NULL AND EXISTS (SELECT 1 FROM log a ") +
                      where.text + QStringLiteral(" AND a.Entry = ep.entry)"),
                  where.values))
        return {q.lastError().text()};
    while (q.next())
        problems << q.value(0).toString();
    // And rows of a tariff that can be read which hold what no connection can (below zero, or
    // years at once): not priced, rather than priced for ever.
    if (!execWith(q,
                  QStringLiteral("SELECT a.Entry, a.tanggal, a.waktua FROM temp.freshcharge f "
                                 "JOIN log a ON a.id = f.id %1 %2 AND f.charge IS NULL AND "
                                 "ep.problem IS NULL ORDER BY a.id LIMIT 3")
                      .arg(pricesJoin(QStringLiteral("a")), where.text),
                  where.values))
        return {q.lastError().text()};
    while (q.next())
        problems << QStringLiteral("the row of %1 of %2 holds %3 s, which no connection can; it "
                                   "is not priced")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return problems;
}

std::optional<LogTotals> queryTotals(const QSqlDatabase& db, const LogFilter& filter)
{
    std::optional<LogTotals> counted = queryCounts(db, filter);
    if (!counted)
        return std::nullopt;
    const SqlCondition where = logCondition(filter, QStringLiteral("a"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Summed per entry along the index on Entry, each entry then priced once by the one rule:
    // the bytes only of entries whose plan prices them, the charges only of entries billed by
    // a tariff.
    if (!execWith(q,
                  QStringLiteral("SELECT %1, SUM(a.waktua), SUM(CASE WHEN ep.per_mb IS NOT NULL "
                                 "THEN COALESCE(t.rx, 0) + COALESCE(t.tx, 0) END), SUM(%2), "
                                 "SUM(t.rx), SUM(t.tx), SUM(t.id IS NULL) FROM log a LEFT JOIN "
                                 "traffic t ON t.id = a.id %3 ")
                          .arg(pricesColumns(), chargeSql(QStringLiteral("a")),
                               pricesJoin(QStringLiteral("a"))) +
                      where.text + QStringLiteral(" GROUP BY a.Entry"),
                  where.values)) {
        warn("the total cost cannot be read", q);
        return std::nullopt;
    }
    while (q.next()) {
        addCost(counted->cost, pricesAt(q, 0),
                Use{q.value(3).toLongLong(), q.value(4).toLongLong(), q.value(5).toLongLong()});
        counted->down += q.value(6).toLongLong();
        counted->up += q.value(7).toLongLong();
        counted->uncounted += q.value(8).toLongLong();
    }
    return counted;
}

LogTotalsText totalsText(const LogTotals& totals, const QLocale& locale)
{
    LogTotalsText text;
    if (totals.count > 0) {
        text.count = QString::number(totals.count);
        text.time = olahwaktu(totals.seconds);
    }
    text.cost = totals.cost.total().display(locale);
    if (totals.count > 0 && totals.uncounted == totals.count) {
        text.traffic = QStringLiteral("not counted");
    } else if (totals.count > 0) {
        const auto down = quint64(std::max<qint64>(totals.down, 0)),
                   up = quint64(std::max<qint64>(totals.up, 0));
        text.traffic = (totals.uncounted > 0 ? QStringLiteral("at least ") : QString()) +
                       trafficText(down + up);
        text.trafficDetail =
            QStringLiteral("%1 down, %2 up").arg(trafficText(down), trafficText(up));
        if (totals.uncounted > 0)
            text.trafficDetail +=
                QStringLiteral("; %1 of the connections had no byte counts").arg(totals.uncounted);
    }
    return text;
}

QString damagedLogText(qint64 read, qint64 counted)
{
    return QStringLiteral("the usage log gave %1 of the %2 rows it counts: it is damaged, and "
                          "nothing was written (SQLite's .recover can save what it holds)")
        .arg(read)
        .arg(counted);
}

QStringList loggedEntries(const QSqlDatabase& db)
{
    QStringList names;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // One index seek per name, from each name to the next (the index on Entry orders them as
    // the log compares them, without regard to case): as quick on a million rows as on ten.
    if (!q.exec(QStringLiteral(
            "WITH RECURSIVE e(name) AS (SELECT MIN(Entry) FROM log UNION ALL "
            "SELECT (SELECT MIN(Entry) FROM log WHERE Entry > e.name) FROM e "
            "WHERE e.name IS NOT NULL) SELECT name FROM e WHERE name IS NOT NULL"))) {
        warn("the logged entries cannot be read", q);
        return names;
    }
    while (q.next())
        names << q.value(0).toString();
    return names;
}

LogView::LogView(QSqlDatabase db, QLocale locale, QObject* parent)
    : QObject(parent)
    , m_db(std::move(db))
    , m_locale(std::move(locale))
    , ADOQuery1(new LogPageModel(m_db, m_locale, this))
{
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
}

QList<qint64> LogView::listedIds() const
{
    QList<qint64> ids;
    if (!m_anyListed)
        return ids;
    const SqlCondition where = logCondition(m_listed.filter, QStringLiteral("a"), m_listed.maxId);
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!execWith(q, QStringLiteral("SELECT a.id FROM log a ") + where.text, where.values))
        warn("the listed rows cannot be read", q);
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

void LogView::setSource(const QSqlDatabase& db)
{
    if (db.connectionName() == m_db.connectionName())
        return;
    m_db = db;
    ADOQuery1->setDatabase(db);
}

void LogView::sortlog(const FilterChoice& choice, QDate today, int billingDay)
{
    const QString machine = m_built.machine;
    m_built = ::sortlog(choice, today, billingDay);
    m_built.machine = machine;
}

bool LogView::showlog()
{
    if (!resolveDatedTexts(m_db, m_built))
        return false;
    // Rows that came otherwise than through this program's writes (another copy, a restore,
    // the shared log's copy) get their tariff's charge before anything is counted, kept
    // beside them where the log may be written.
    if (QString error; !refreshCharges(m_db, error))
        qWarning("dialtally: the tariffs' charges cannot be brought up to date: %s",
                 qUtf8Printable(error));
    if (const QStringList problems = pricingProblems(m_db, m_built);
        problems.join(QStringLiteral("; ")) != m_pricingProblem) {
        m_pricingProblem = problems.join(QStringLiteral("; "));
        for (const QString& problem : problems)
            qWarning("dialtally: %s", qUtf8Printable(problem));
        emit pricingProblemChanged(m_pricingProblem);
    }
    // Totals first: the newest row they count bounds the rows the grid lists.
    const std::optional<LogTotals> totals = queryTotals(m_db, m_built);
    if (!totals)
        return false;
    const ListedRows listed{m_built, totals->maxId};
    ADOQuery1->reset(listed, totals->count);
    m_listed = listed;
    m_anyListed = true;
    m_sums = *totals;
    m_totals = totalsText(*totals, m_locale);
    emit shown(m_totals);
    emit requeried();
    return true;
}

bool rowOfFilter(const LogFilter& f, const LogWrite& write)
{
    if (f.isRange() && !(write.day >= f.from && write.day <= f.to))
        return false;
    return (f.month == LogFilter::any() ? !write.bulan.isNull() : sameName(write.bulan, f.month)) &&
           (f.year == LogFilter::any() ? !write.tahun.isNull() : sameName(write.tahun, f.year)) &&
           (f.entry.isEmpty() ? !write.entry.isNull() : sameEntry(write.entry, f.entry));
}

// What the write adds to the listed rows' cost, at its entry's prices.
void LogView::addCost(const LogWrite& write)
{
    ::addCost(m_sums.cost, pricesOf(m_db, write.entry), writeUse(write));
}

bool LogView::applyWrite(const LogWrite& write)
{
    if (!write.reopened)
        emit written(write);
    if (!m_anyListed || write.reopened)
        return showlog();
    if (!rowOfFilter(m_listed.filter, write))
        return true; // not a row of this listing: nothing it shows changes
    if (write.inserted) {
        if (write.id <= m_listed.maxId)
            return showlog(); // not the newest row: let the log say where it goes
        ++m_sums.count;
        m_sums.seconds += write.seconds;
        m_sums.down += write.down;
        m_sums.up += write.up;
        m_sums.uncounted += write.counted ? 0 : 1;
        addCost(write);
        m_sums.maxId = write.id;
        m_listed.maxId = write.id;
        ADOQuery1->rowInserted(write.id, m_listed);
    } else {
        if (write.id > m_listed.maxId)
            return true; // a row this listing does not hold
        m_sums.seconds += write.seconds - write.previousSeconds;
        m_sums.down += write.down - write.previousDown;
        m_sums.up += write.up - write.previousUp;
        m_sums.uncounted += int(write.previousCounted) - int(write.counted);
        addCost(write);
        ADOQuery1->rowChanged(write.id);
    }
    m_totals = totalsText(m_sums, m_locale);
    emit shown(m_totals);
    return true;
}

bool LogView::clearListed(QString& error)
{
    if (!m_anyListed)
        return true; // the grid lists nothing, so there is nothing to erase
    if (!eraseRowsWhere(m_db, logCondition(m_listed.filter, QStringLiteral("a"), m_listed.maxId),
                        error))
        return false;
    showlog();
    return true;
}

bool LogView::deleteRows(const QList<qint64>& ids, QString& error)
{
    if (ids.isEmpty())
        return true;
    if (!eraseRowsById(m_db, ids, error))
        return false;
    showlog();
    return true;
}

bool LogView::undoErase(qint64* restored, QString& error)
{
    if (!restoreErasedRows(m_db, restored, error))
        return false;
    showlog();
    return true;
}

qint64 LogView::undoableRows() const
{
    return erasedRowCount(m_db);
}

bool LogView::canUndo() const
{
    return anyErasedRows(m_db);
}

Use writeUse(const LogWrite& write)
{
    return {write.seconds - write.previousSeconds, write.bytes() - write.previousBytes(),
            write.charge - write.previousCharge};
}
