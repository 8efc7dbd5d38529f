#include "outsidechanges.h"

#include <QSqlQuery>

OutsideChanges::OutsideChanges(QSqlDatabase db)
    : m_db(std::move(db))
{}

bool OutsideChanges::pricesOrPlansChanged()
{
    // m_calls counts every call, so the look happens on calls 0, 5, 10 and so on; the four calls
    // between them return false without touching the database.
    if (m_calls++ % lookEvery != 0)
        return false;
    // SQLite's data_version moves when another connection commits to the file. A statement
    // prepared before the log was opened anew is prepared again.
    const QString pragma = QStringLiteral("PRAGMA data_version");
    QSqlQuery* q = m_pragma.run(pragma);
    if (!q) {
        m_pragma.clear();
        q = m_pragma.run(pragma);
    }
    if (!q)
        return false;
    const bool read = q->next();
    const qint64 version = q->value(0).toLongLong();
    // The value is taken before finish, which ends the read so the cached statement can be
    // executed again at the next look.
    q->finish();
    if (!read)
        return false;
    if (version == m_version)
        return false;
    // m_version is -1 until the first successful read, so that read only records the version and
    // the fingerprint and reports no change.
    const bool first = m_version < 0;
    m_version = version;
    QString now = fingerprint();
    // A new version from writes to other tables, such as the log's rows, leaves the text equal, so
    // nothing is reported.
    if (now == m_fingerprint)
        return false;
    m_fingerprint = std::move(now);
    return !first;
}

// Everything the two small tables hold, as one text.
QString OutsideChanges::fingerprint() const
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral(
            "SELECT (SELECT group_concat(quote(entry) || ' ' || quote(harga), ';') FROM "
            "(SELECT entry, harga FROM harga ORDER BY rowid)), (SELECT group_concat("
            "quote(entry) || ' ' || quote(billing_day) || ' ' || quote(per_mb) || ' ' || "
            "quote(allowed_seconds) || ' ' || quote(allowed_bytes) || ' ' || "
            "quote(allowed_money) || ' ' || quote(warn_at), ';') FROM (SELECT * FROM plan "
            "ORDER BY rowid)), (SELECT group_concat(quote(entry) || ' ' || quote(act_at) || ' ' "
            "|| quote(act), ';') FROM (SELECT * FROM planaction ORDER BY rowid)), (SELECT "
            "group_concat(quote(entry) || ' ' || quote(body), ';') FROM (SELECT * FROM tariff "
            "ORDER BY rowid))")) ||
        !q.next())
        return m_fingerprint; // unreadable now: nothing said to have changed
    // Rows within a table are joined by ';' and the four tables by '|', each value quoted, so a
    // change to any column shows in the text.
    return q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') +
           q.value(2).toString() + QLatin1Char('|') + q.value(3).toString();
}
