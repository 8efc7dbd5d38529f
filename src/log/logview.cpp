#include "logview.h"

#include "charges.h"
#include "duration.h"
#include "entryprice.h"
#include "erasedrows.h"
#include "sqlrun.h"

#include "logpagemodel.h"

#include <QSqlError>

namespace {

void warn(const char* what, const QSqlQuery& q)
{
    qWarning("dialtally: %s: %s", what, qUtf8Printable(q.lastError().text()));
}

// A stored cost per hour, or nothing (said once) for one the program would not have taken:
// below zero or beyond its highest price, as another program may have written it.
std::optional<Money> storedPrice(const QVariant& value)
{
    const std::optional<Money> price = Money::fromStored(value.toDouble());
    if (!price)
        qWarning("dialtally: the cost per hour %s is not a price the program takes (0 to "
                 "99999999.9999); it is left out of the total cost",
                 qUtf8Printable(value.toString()));
    return price;
}

} // namespace

std::optional<LogTotals> queryCounts(const QSqlDatabase& db, const LogFilter& filter)
{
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

std::optional<LogTotals> queryTotals(const QSqlDatabase& db, const LogFilter& filter)
{
    std::optional<LogTotals> counted = queryCounts(db, filter);
    if (!counted)
        return std::nullopt;
    LogTotals& totals = *counted;
    const SqlCondition where = logCondition(filter, QStringLiteral("a"));
    QSqlQuery q(db);
    q.setForwardOnly(true);

    // Rows of an entry without a price add nothing to the cost. The seconds are summed per
    // entry by SQL, each entry priced once; the money is computed here, exactly. An entry
    // billed by a tariff adds its rows' charges instead.
    if (!execWith(q,
                  QStringLiteral("SELECT ") + entryPriceSql(QStringLiteral("g.entry")) +
                      QStringLiteral(", g.seconds, ") + tariffedSql(QStringLiteral("g.entry")) +
                      QStringLiteral(" FROM (SELECT a.Entry AS entry, SUM(a.waktua) "
                                     "AS seconds FROM log a ") +
                      where.text + QStringLiteral(" GROUP BY a.Entry) g"),
                  where.values)) {
        warn("the total cost cannot be read", q);
        return std::nullopt;
    }
    bool tariffed = false;
    while (q.next())
        if (q.value(2).toBool())
            tariffed = true;
        else if (!q.value(0).isNull())
            if (const std::optional<Money> price = storedPrice(q.value(0)))
                totals.cost.add(q.value(1).toLongLong(), *price);
    if (tariffed) {
        if (!execWith(q,
                      QStringLiteral("SELECT SUM(c.charge) FROM log a JOIN rowcharge c ON "
                                     "c.id = a.id ") +
                          where.text + QStringLiteral(" AND ") +
                          tariffedSql(QStringLiteral("a.Entry")),
                      where.values) ||
            !q.next()) {
            warn("the total charge cannot be read", q);
            return std::nullopt;
        }
        totals.cost.add(Money::fromUnits(q.value(0).toLongLong()));
    }
    // And the traffic of the entries whose plan prices it, the same way: summed per entry
    // along the index on Entry (grouping by the price would sort every row in a temporary
    // tree), each entry then priced once.
    if (!execWith(q,
                  QStringLiteral("SELECT p.per_mb, g.bytes FROM (SELECT a.Entry AS entry, "
                                 "SUM(COALESCE(t.rx, 0) + COALESCE(t.tx, 0)) AS bytes "
                                 "FROM log a JOIN traffic t ON t.id = a.id ") +
                      where.text +
                      QStringLiteral(" AND a.Entry IN (SELECT entry FROM plan WHERE per_mb IS "
                                     "NOT NULL) GROUP BY a.Entry) g "
                                     "JOIN plan p ON p.entry = g.entry WHERE p.per_mb IS NOT NULL"),
                  where.values)) {
        warn("the total cost of traffic cannot be read", q);
        return std::nullopt;
    }
    while (q.next())
        if (const std::optional<Money> perMegabyte = storedPerMegabyte(q.value(0)))
            totals.cost.addVolume(q.value(1).toLongLong(), *perMegabyte);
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
    , m_statements(m_db)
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
    m_statements = StatementCache(db);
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
    m_statements.clear(); // the log may have been opened anew
    if (!resolveDatedTexts(m_db, m_built))
        return false;
    // Rows that came otherwise than through this program's writes (another copy, a restore,
    // the shared log's copy) get their tariff's charge before anything is counted.
    if (QString error; !refreshCharges(m_db, error))
        qWarning("dialtally: the tariffs' charges cannot be brought up to date: %s",
                 qUtf8Printable(error));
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
           (f.entry.isEmpty() ? !write.entry.isNull() : sameName(write.entry, f.entry));
}

// What the write adds to the listed rows' cost, at its entry's prices.
void LogView::addCost(const LogWrite& write)
{
    std::optional<Money> perHour, perMegabyte;
    QSqlQuery* q = m_statements.run(
        QStringLiteral("SELECT %1, (SELECT per_mb FROM plan WHERE entry = ? COLLATE NOCASE)")
            .arg(entryPriceSql(QStringLiteral("?"))),
        {write.entry, write.entry});
    if (!q) {
        qWarning("dialtally: the prices cannot be read: %s",
                 qUtf8Printable(m_statements.lastError().text()));
        return;
    }
    if (q->next()) {
        if (!q->value(0).isNull())
            perHour = storedPrice(q->value(0));
        perMegabyte = storedPerMegabyte(q->value(1));
    }
    q->finish();
    addWriteCost(m_sums.cost, write, perHour, perMegabyte);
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
        addCost(write);
        m_sums.maxId = write.id;
        m_listed.maxId = write.id;
        ADOQuery1->rowInserted(write.id, m_listed);
    } else {
        if (write.id > m_listed.maxId)
            return true; // a row this listing does not hold
        m_sums.seconds += write.seconds - write.previousSeconds;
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

RowPrices rowPrices(const QVariant& perHour, const QVariant& perMegabyte, const QVariant& charge)
{
    RowPrices prices;
    if (!charge.isNull())
        prices.charge = charge.toLongLong();
    if (!perHour.isNull())
        prices.perHour = perHour.toDouble();
    if (!perMegabyte.isNull())
        prices.perMegabyte = perMegabyte.toLongLong();
    return prices;
}

Money rowCost(const RowPrices& prices, qint64 seconds, qint64 bytes)
{
    CostSum sum;
    addRowCost(sum, prices, seconds, bytes);
    return sum.total();
}

void addWriteCost(CostSum& sum, const LogWrite& write, std::optional<Money> perHour,
                  std::optional<Money> perMegabyte)
{
    if (write.charged)
        sum.add(Money::fromUnits(write.charge - write.previousCharge));
    else if (perHour)
        sum.add(write.seconds - write.previousSeconds, *perHour);
    if (perMegabyte)
        sum.addVolume(write.bytes() - write.previousBytes(), *perMegabyte);
}

void addRowCost(CostSum& sum, const RowPrices& prices, qint64 seconds, qint64 bytes)
{
    if (prices.charge)
        sum.add(Money::fromUnits(*prices.charge));
    else if (prices.perHour)
        if (const std::optional<Money> perHour = Money::fromStored(*prices.perHour))
            sum.add(seconds, *perHour);
    if (prices.perMegabyte)
        if (const std::optional<Money> perMegabyte = storedPerMegabyte(*prices.perMegabyte))
            sum.addVolume(bytes, *perMegabyte);
}
