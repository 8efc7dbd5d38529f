/*
 * Lists the log's filtered rows newest first, with the export's extra columns when asked, and runs
 * that listing. ListedRowCursor walks it in chunks: each fetch runs a fresh query limited to
 * chunkRows rows, copies them into one flat vector, finishes the query, then lowers maxId below
 * the chunk's last id so the next query resumes there.
 */
#include "listedrows.h"

#include "pricebook.h"
#include "sqlrun.h"

#include <QSqlError>

SqlCondition listedStatement(const QSqlDatabase& db, const ListedRows& listed,
                             ListedColumns columns, int limit)
{
    SqlCondition where = logCondition(listed.filter, QStringLiteral("a"), listed.maxId);
    QString select = QStringLiteral(
        "SELECT a.tanggal, a.waktu, a.Entry, a.Duration, a.waktua, a.id FROM log a ");
    if (columns == ListedColumns::ForExport) {
        // Logs from before traffic or start times were kept lack their tables.
        const QStringList tables = db.tables();
        const bool traffic = tables.contains(QStringLiteral("traffic"));
        const bool started = tables.contains(QStringLiteral("rowstart"));
        // QString::arg fills placeholders by their number, not by where they stand, so the joins
        // (%3 %4 %7) land after FROM. The select's column order must match ExportColumn.
        select =
            QStringLiteral("SELECT a.tanggal, a.waktu, a.Entry, a.Duration, a.waktua, %1, %2, "
                           "a.bulan, a.tahun, %5, %6 AS charge, a.id FROM log a %3 %4 %7 ")
                .arg(traffic ? QStringLiteral("t.rx, t.tx")
                             : QStringLiteral("NULL AS rx, NULL AS tx"),
                     started ? QStringLiteral("s.started") : QStringLiteral("NULL AS started"),
                     traffic ? QStringLiteral("LEFT JOIN traffic t ON t.id = a.id") : QString(),
                     started ? QStringLiteral("LEFT JOIN rowstart s ON s.id = a.id") : QString(),
                     pricesColumns(), chargeSql(QStringLiteral("a")),
                     pricesJoin(QStringLiteral("a")));
    }
    where.text = select + where.text + QStringLiteral(" ORDER BY a.id DESC");
    // A limit of zero or less adds no LIMIT, so the whole listing is read.
    if (limit > 0)
        where.text += QStringLiteral(" LIMIT %1").arg(limit);
    return where;
}

QSqlQuery queryListedRows(const QSqlDatabase& db, const ListedRows& listed, ListedColumns columns,
                          int limit)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // When pricing cannot be readied, the query returned is never run and stays inactive, which
    // the cursor reads as an error.
    if (QString error; !ensurePricing(db, error)) {
        qWarning("dialtally: the listed rows cannot be priced: %s", qUtf8Printable(error));
        return q;
    }
    const SqlCondition statement = listedStatement(db, listed, columns, limit);
    if (!execWith(q, statement.text, statement.values))
        qWarning("dialtally: the listed rows cannot be read: %s",
                 qUtf8Printable(q.lastError().text()));
    return q;
}

// chunkRows below 1 becomes 1, so every fetch can return a row and the short-chunk end test holds.
ListedRowCursor::ListedRowCursor(QSqlDatabase db, ListedRows listed, ListedColumns columns,
                                 int chunkRows)
    : m_db(std::move(db))
    , m_listed(std::move(listed))
    , m_columns(columns)
    , m_chunkRows(qMax(1, chunkRows))
{}

bool ListedRowCursor::next()
{
    // The first call always fetches, since nothing is fetched yet.
    if (m_fetched && m_index + 1 < rows()) {
        ++m_index;
        return true;
    }
    return !m_end && fetch();
}

bool ListedRowCursor::fetch()
{
    m_values.clear();
    m_index = 0;
    m_fetched = true;
    {
        QSqlQuery q = queryListedRows(m_db, m_listed, m_columns, m_chunkRows);
        if (!q.isActive()) {
            m_error = q.lastError().text();
            m_end = true;
            return false;
        }
        m_names = q.record();
        m_width = std::size_t(m_names.count());
        m_values.reserve(m_width * std::size_t(m_chunkRows));
        while (q.next())
            for (int column = 0; column < int(m_width); ++column)
                m_values.push_back(q.value(column));
        // An error partway through drops the whole chunk, so next() stops with error() set.
        if (q.lastError().isValid()) {
            m_error = q.lastError().text();
            m_values.clear();
        }
        q.finish(); // the log is free again until the next chunk
    }
    // A chunk shorter than chunkRows is the last one: with 1000 asked and 400 read, those 400 are
    // still walked, but no further query runs.
    if (rows() < std::size_t(m_chunkRows))
        m_end = true;
    if (rows() == 0) {
        m_end = true;
        return false;
    }
    // The next chunk: the rows older than this chunk's last (the id is the last column).
    m_listed.maxId = m_values.back().toLongLong() - 1;
    return true;
}

QSqlRecord ListedRowCursor::record() const
{
    // Only valid after next() returned true, like value().
    QSqlRecord record = m_names;
    for (int column = 0; column < int(m_width); ++column)
        record.setValue(column, value(column));
    return record;
}
