#include "listedrows.h"

#include "sqlrun.h"

#include <QSqlError>

QSqlQuery queryListedRows(const QSqlDatabase& db, const ListedRows& listed, ListedColumns columns,
                          int limit)
{
    const SqlCondition where = logCondition(listed.filter, QStringLiteral("a"), listed.maxId);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QString select = QStringLiteral(
        "SELECT a.tanggal, a.waktu, a.Entry, a.Duration, a.waktua, a.id FROM log a ");
    if (columns == ListedColumns::ForExport) {
        // Logs from before traffic or start times were kept lack their tables.
        const QStringList tables = db.tables();
        const bool traffic = tables.contains(QStringLiteral("traffic"));
        const bool started = tables.contains(QStringLiteral("rowstart"));
        select =
            QStringLiteral("SELECT a.tanggal, a.waktu, a.Entry, a.Duration, a.waktua, %1, %2, "
                           "a.bulan, a.tahun, (SELECT b.harga FROM harga b WHERE b.entry = "
                           "a.entry LIMIT 1) AS harga, a.id FROM log a %3 %4 ")
                .arg(traffic ? QStringLiteral("t.rx, t.tx")
                             : QStringLiteral("NULL AS rx, NULL AS tx"),
                     started ? QStringLiteral("s.started") : QStringLiteral("NULL AS started"),
                     traffic ? QStringLiteral("LEFT JOIN traffic t ON t.id = a.id") : QString(),
                     started ? QStringLiteral("LEFT JOIN rowstart s ON s.id = a.id") : QString());
    }
    QString statement = select + where.text + QStringLiteral(" ORDER BY a.id DESC");
    if (limit > 0)
        statement += QStringLiteral(" LIMIT %1").arg(limit);
    if (!execWith(q, statement, where.values))
        qWarning("dialtally: the listed rows cannot be read: %s",
                 qUtf8Printable(q.lastError().text()));
    return q;
}

ListedRowCursor::ListedRowCursor(QSqlDatabase db, ListedRows listed, ListedColumns columns,
                                 int chunkRows)
    : m_db(std::move(db))
    , m_listed(std::move(listed))
    , m_columns(columns)
    , m_chunkRows(qMax(1, chunkRows))
{}

bool ListedRowCursor::next()
{
    if (m_fetched && m_index + 1 < m_rows.size()) {
        ++m_index;
        return true;
    }
    return !m_end && fetch();
}

bool ListedRowCursor::fetch()
{
    m_rows.clear();
    m_index = 0;
    m_fetched = true;
    {
        QSqlQuery q = queryListedRows(m_db, m_listed, m_columns, m_chunkRows);
        if (!q.isActive()) {
            m_error = q.lastError().text();
            m_end = true;
            return false;
        }
        while (q.next())
            m_rows.push_back(q.record());
        if (q.lastError().isValid()) {
            m_error = q.lastError().text();
            m_rows.clear();
        }
        q.finish(); // the log is free again until the next chunk
    }
    if (m_rows.size() < std::size_t(m_chunkRows))
        m_end = true;
    if (m_rows.empty()) {
        m_end = true;
        return false;
    }
    // The next chunk: the rows older than this chunk's last.
    m_listed.maxId = m_rows.back().value(m_rows.back().count() - 1).toLongLong() - 1;
    return true;
}
