/*
 * Builds the SQL that tells whether an entry has a tariff, which charge a row has stored and what
 * that charge was priced from, and keeps the stored charges in rowcharge current. chargeRows works
 * the charges out: it reads the picked rows with their start and bytes by band, prices each
 * through a TariffBook that parses each tariff text once, and writes only after the reading ends.
 * setEntryTariff replaces one entry's tariff and recharges its rows. refreshCharges drops the
 * charges and bands of rows gone for good and recharges every row whose seconds or basis no longer
 * match.
 */
#include "charges.h"

#include "entryprice.h"
#include "sqlrun.h"
#include "storeddate.h"

#include <QRegularExpression>
#include <QSqlQuery>

QString tariffedSql(const QString& entryExpression)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM tariff tf WHERE tf.entry = %1)")
        .arg(entryExpression);
}

// NULL where the row has no stored charge or its entry has no tariff, so a charge left from a
// removed tariff is not reported.
QString chargeSql(const QString& idExpression, const QString& entryExpression)
{
    return QStringLiteral("(SELECT rc.charge FROM rowcharge rc WHERE rc.id = %1 AND %2)")
        .arg(idExpression, tariffedSql(entryExpression));
}

// The tariff text and the entry's price joined by "|": a change to either changes the basis and
// marks stored charges stale. COALESCE keeps a missing price from making the whole basis NULL,
// while an entry with no tariff still gives NULL.
QString chargeBasisSql(const QString& entryExpression)
{
    return QStringLiteral("((SELECT tb.body FROM tariff tb WHERE tb.entry = %1) || '|' || "
                          "COALESCE(%2, ''))")
        .arg(entryExpression, entryPriceSql(entryExpression));
}

QDateTime rowStartTime(const QString& started, const QString& tanggal, const QString& waktu,
                       const QString& bulan, const QString& tahun)
{
    // A kept start written in ISO 8601 wins and is turned into local time; otherwise the stored
    // date is used, with the clock read from waktu.
    if (!started.isEmpty()) {
        const QDateTime at = QDateTime::fromString(started, Qt::ISODate);
        if (at.isValid())
            return at.toLocalTime();
    }
    const QDate day = storedDate(tanggal, bulan, tahun);
    if (!day.isValid())
        return {};
    // The time of day as the locale of the day wrote it: its first h:mm:ss, and a.m./p.m.
    static const QRegularExpression clock(QStringLiteral("(\\d{1,2})[:.](\\d\\d)[:.](\\d\\d)"));
    const QRegularExpressionMatch m = clock.match(waktu);
    int hour = m.hasMatch() ? m.captured(1).toInt() : 0;
    const QString rest = waktu.toUpper();
    // For example, "9:05:07 PM" gives 21:05:07 and "12:30:00 AM" gives 00:30:00; without a clock
    // match the time is midnight.
    if (hour < 12 && rest.contains(QLatin1String("PM")))
        hour += 12;
    else if (hour == 12 && rest.contains(QLatin1String("AM")))
        hour = 0;
    const QTime time(hour, m.hasMatch() ? m.captured(2).toInt() : 0,
                     m.hasMatch() ? m.captured(3).toInt() : 0);
    return QDateTime(day, time.isValid() ? time : QTime(0, 0));
}

QString TariffBook::statement()
{
    return QStringLiteral("SELECT t.body, %1, %2 FROM tariff t WHERE t.entry = ?")
        .arg(entryPriceSql(QStringLiteral("t.entry")), chargeBasisSql(QStringLiteral("t.entry")));
}

std::optional<TariffBook::Priced> TariffBook::read(QSqlQuery& q)
{
    if (!q.next())
        return std::nullopt;
    const QString body = q.value(0).toString();
    auto parsed = m_parsed.constFind(body);
    // Each distinct tariff text is parsed once per book; a text that does not parse is not kept,
    // and the call gives nothing.
    if (parsed == m_parsed.constEnd()) {
        QString error;
        const std::optional<Tariff> tariff = parseTariff(body, error);
        if (!tariff)
            return std::nullopt;
        parsed = m_parsed.insert(body, *tariff);
    }
    std::optional<Money> perHour;
    if (!q.value(1).isNull())
        perHour = Money::fromStored(q.value(1).toDouble());
    return Priced{*parsed, perHour, q.value(2).toString()};
}

std::optional<TariffBook::Priced> TariffBook::find(const QSqlDatabase& db, const QString& entry)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!execWith(q, statement(), {entry}))
        return std::nullopt;
    return read(q);
}

QString rowBandsSql()
{
    // One band a line, its name, seconds and bytes apart by tabs (a band's name holds no white
    // space).
    return QStringLiteral("(SELECT group_concat(b.band || char(9) || b.seconds || char(9) || "
                          "b.bytes, char(10)) FROM rowband b WHERE b.id = a.id)");
}

std::vector<RowBand> readRowBands(const QVariant& column)
{
    std::vector<RowBand> bands;
    for (const QString& line : column.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        // A line without exactly three parts is skipped; "peak\t60\t2048" gives band peak, 60
        // seconds and 2048 bytes.
        if (parts.size() == 3)
            bands.push_back({parts[0], parts[1].toLongLong(), parts[2].toLongLong()});
    }
    return bands;
}

std::optional<Tariff> entryTariff(const QSqlDatabase& db, const QString& entry)
{
    TariffBook book;
    const std::optional<TariffBook::Priced> found = book.find(db, entry);
    return found ? std::optional<Tariff>(found->tariff) : std::nullopt;
}

namespace {

// Charges the rows the condition picks (a condition on "a", values bound in order).
bool chargeRows(const QSqlDatabase& db, const QString& condition, const QVariantList& values,
                QString& error)
{
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    // The join with rowcharge as c lets a condition compare a row with its stored charge, as
    // refreshCharges does.
    if (!execWith(rows,
                  QStringLiteral("SELECT a.id, a.Entry, a.waktua, s.started, a.tanggal, a.waktu, "
                                 "a.bulan, a.tahun, ") +
                      rowBandsSql() +
                      QStringLiteral(" FROM log a LEFT JOIN rowstart s ON s.id = a.id "
                                     "LEFT JOIN rowcharge c ON c.id = a.id WHERE ") +
                      tariffedSql(QStringLiteral("a.Entry")) + QStringLiteral(" AND ") + condition,
                  values)) {
        error = rows.lastError().text();
        return false;
    }
    struct Charged {
        qint64 id, seconds, charge;
        QString basis;
    };
    QList<Charged> charged;
    TariffBook book;
    QHash<QString, std::optional<TariffBook::Priced>> entries; // by the entry's name, folded
    while (rows.next()) {
        const QString entry = rows.value(1).toString();
        auto found = entries.constFind(entry.toLower());
        if (found == entries.constEnd())
            found = entries.insert(entry.toLower(), book.find(db, entry));
        const std::optional<TariffBook::Priced>& priced = *found;
        if (!priced)
            continue; // a tariff the program cannot read: its rows keep what they had
        const qint64 seconds = rows.value(2).toLongLong();
        const QDateTime start = rowStartTime(rows.value(3).toString(), rows.value(4).toString(),
                                             rows.value(5).toString(), rows.value(6).toString(),
                                             rows.value(7).toString());
        // The bytes by band, where the row's connection was recorded with a tariff.
        QMap<QString, qint64> bytes;
        for (const RowBand& band : readRowBands(rows.value(8)))
            bytes[band.name] += band.bytes;
        charged.append(
            {rows.value(0).toLongLong(), seconds,
             connectionCharge(priced->tariff, priced->perHour, start, seconds, bytes).units(),
             priced->basis});
    }
    // All charges are collected first and the read is finished before any of them is written, so
    // the writes never run beside an open read.
    rows.finish();
    QSqlQuery write(db);
    if (!write.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO rowcharge (id, seconds, charge, basis) VALUES (?, ?, ?, ?)"))) {
        error = write.lastError().text();
        return false;
    }
    // A failed write returns at once and leaves the earlier rows written; the caller's rollback is
    // what undoes them.
    for (const Charged& c : charged) {
        write.addBindValue(c.id);
        write.addBindValue(c.seconds);
        write.addBindValue(c.charge);
        write.addBindValue(c.basis);
        if (!write.exec()) {
            error = write.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace

bool setEntryTariff(const QSqlDatabase& db, const QString& entry,
                    const std::optional<Tariff>& tariff, QString& error)
{
    // In a transaction of its own, or in the caller's.
    QSqlDatabase log = db;
    // transaction() is false when the connection is already in one, so own tells whether this call
    // commits or the caller does.
    const bool own = log.transaction();
    QSqlQuery q(log);
    // The old tariff and every stored charge of the entry's rows go first, so without a new tariff
    // the entry's rows stay uncharged.
    bool ok = execWith(q, QStringLiteral("DELETE FROM tariff WHERE entry = ?"), {entry}) &&
              execWith(q,
                       QStringLiteral("DELETE FROM rowcharge WHERE id IN (SELECT id FROM log "
                                      "WHERE Entry = ?)"),
                       {entry});
    if (ok && tariff)
        ok = execWith(q, QStringLiteral("INSERT INTO tariff (entry, body) VALUES (?, ?)"),
                      {entry, tariffText(*tariff)});
    if (!ok)
        error = q.lastError().text();
    // Runs even with no new tariff; tariffedSql then picks none of the entry's rows and nothing is
    // written.
    ok = ok && chargeRows(log, QStringLiteral("a.Entry = ?"), {entry}, error);
    // Only a transaction begun here is committed or rolled back; within the caller's transaction,
    // the result is left to the caller.
    if (own && (!ok || !log.commit())) {
        // When charging succeeded, the failure was the commit's, so the commit's error is
        // reported.
        if (ok)
            error = log.lastError().text();
        log.rollback();
        return false;
    }
    return ok;
}

bool refreshCharges(const QSqlDatabase& db, QString& error)
{
    QSqlQuery any(db);
    if (!any.exec(QStringLiteral("SELECT 1 FROM tariff LIMIT 1"))) {
        error = any.lastError().text();
        return false;
    }
    if (!any.next())
        return true; // nothing is billed by a tariff
    any.finish();
    // The charges and bands of rows gone for good (erased, and no longer to be put back) go
    // too; the log is written only when there are any.
    for (const char* table : {"rowcharge", "rowband"}) {
        // Ids found in neither log nor erased belong to rows gone for good.
        const QString gone = QStringLiteral("FROM %1 WHERE id NOT IN (SELECT id FROM log) AND "
                                            "id NOT IN (SELECT id FROM erased)")
                                 .arg(QLatin1String(table));
        if (!any.exec(QStringLiteral("SELECT EXISTS (SELECT 1 ") + gone + QLatin1Char(')')) ||
            !any.next() || (any.value(0).toBool() && !any.exec(QStringLiteral("DELETE ") + gone))) {
            error = any.lastError().text();
            return false;
        }
        any.finish();
    }
    QSqlDatabase log = db;
    if (!log.transaction()) {
        error = log.lastError().text();
        return false;
    }
    // Picks rows never charged, rows whose seconds changed since, and rows priced on another
    // basis. IS NOT compares NULL as a value, so a NULL on one side counts as a change.
    if (!chargeRows(log,
                    QStringLiteral("(c.id IS NULL OR c.seconds IS NOT a.waktua OR c.basis IS NOT "
                                   "%1)")
                        .arg(chargeBasisSql(QStringLiteral("a.Entry"))),
                    {}, error) ||
        !log.commit()) {
        // An empty error means chargeRows succeeded and the commit failed.
        if (error.isEmpty())
            error = log.lastError().text();
        log.rollback();
        return false;
    }
    return true;
}
