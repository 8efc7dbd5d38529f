#include "charges.h"

#include "entryname.h"
#include "pricebook.h"
#include "sqlrun.h"
#include "storeddate.h"

#include <QRegularExpression>
#include <QSqlQuery>

QDateTime rowStartTime(const QString& started, const QString& tanggal, const QString& waktu,
                       const QString& bulan, const QString& tahun)
{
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
    if (hour < 12 && rest.contains(QLatin1String("PM")))
        hour += 12;
    else if (hour == 12 && rest.contains(QLatin1String("AM")))
        hour = 0;
    const QTime time(hour, m.hasMatch() ? m.captured(2).toInt() : 0,
                     m.hasMatch() ? m.captured(3).toInt() : 0);
    return QDateTime(day, time.isValid() ? time : QTime(0, 0));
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
        if (parts.size() == 3)
            bands.push_back({parts[0], parts[1].toLongLong(), parts[2].toLongLong()});
    }
    return bands;
}

std::optional<Tariff> entryTariff(const QSqlDatabase& db, const QString& entry)
{
    QString error;
    const std::optional<PriceList> list = PriceList::read(db, error);
    const EntryPricing* pricing = list ? list->of(entry) : nullptr;
    return pricing ? pricing->tariff : std::nullopt;
}

bool setEntryTariff(const QSqlDatabase& db, const QString& entry,
                    const std::optional<Tariff>& tariff, QString& error)
{
    // In a transaction of its own, or in the caller's.
    QSqlDatabase log = db;
    const bool own = log.transaction();
    QSqlQuery q(log);
    // The entry's charges go with its tariff, whatever the case its rows write it in; the
    // tariff is kept under the name it had (one entry, one tariff).
    const QString spelling = storedSpelling(log, QStringLiteral("tariff"), entry, error);
    bool ok = !spelling.isEmpty() && ensurePricing(log, error);
    if (ok) {
        ok = execWith(q,
                      QStringLiteral("DELETE FROM tariff WHERE entry IN (SELECT entry FROM "
                                     "temp.entryprice WHERE key = ?)"),
                      {entryKey(entry)}) &&
             execWith(q,
                      QStringLiteral("DELETE FROM rowcharge WHERE id IN (SELECT a.id FROM log a "
                                     "WHERE ") +
                          entryMatchSql(QStringLiteral("a.Entry")) + QLatin1Char(')'),
                      entryMatchValues(entry));
        if (ok && tariff)
            ok = execWith(q, QStringLiteral("INSERT INTO tariff (entry, body) VALUES (?, ?)"),
                          {spelling, tariffText(*tariff)});
        if (!ok)
            error = q.lastError().text();
    }
    pricingChanged(log);
    ok = ok && ensurePricing(log, error, true);
    if (own && (!ok || !log.commit())) {
        if (ok)
            error = log.lastError().text();
        log.rollback();
        pricingChanged(log);
        return false;
    }
    return ok;
}

bool refreshCharges(const QSqlDatabase& db, QString& error)
{
    QSqlQuery any(db);
    // The charges and bands of rows gone for good (erased, and no longer to be put back) go;
    // the log is written only when there are any.
    for (const char* table : {"rowcharge", "rowband"}) {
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
    return ensurePricing(db, error, true);
}
