// The export's rows through SQLite's own functions, on a read-only connection of its own to
// the log's file: texts come as the log's UTF-8 and numbers as numbers, with nothing converted
// or wrapped per value. Where the file cannot be opened so (not a file, another engine), the
// rows are read through Qt SQL. The connection is this reader's alone, used from one thread:
// no locks inside SQLite.
#include "exportrows.h"

#include "pricebook.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace {

// Rows per statement: each fetch reads at most this many, copies them out and finalizes the
// statement before the rows are handed on.
constexpr int chunkRows = 1000;
// How long, in milliseconds, a step waits for a lock held by another connection before it fails.
constexpr int busyMs = 5000;

using namespace ExportColumn;
// The result columns of the seven texts, in the order next fills ExportRow and Kept stores them:
// index 4 is Started.
constexpr int textColumns[] = {Date, Time, Entry, Duration, Started, Month, Year};

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Hands out rows from the current chunk; when it is used up, fetch runs a fresh statement for the
// next one, so nothing holds the log between chunks.
class SqliteExportRows final : public ExportRowReader {
public:
    SqliteExportRows(std::unique_ptr<sqlite3, Closer> db, const QSqlDatabase& qtDb,
                     const ListedRows& listed)
        : m_db(std::move(db))
        , m_qtDb(qtDb)
        , m_listed(listed)
    {}

    bool next(ExportRow& row) override
    {
        if (m_index >= m_rows.size()) {
            if (m_end || !fetch())
                return false;
        }
        const Kept& k = m_rows[m_index++];
        auto text = [&](int i) {
            return QByteArrayView(m_texts.constData() + k.offset[i], k.size[i]);
        };
        row.date = text(0);
        row.time = text(1);
        row.entry = text(2);
        row.duration = text(3);
        row.started = text(4);
        row.month = text(5);
        row.year = text(6);
        row.seconds = k.seconds;
        row.down = k.down;
        row.up = k.up;
        row.prices = k.prices;
        row.charge = k.charge;
        row.id = k.id;
        return true;
    }
    QString error() const override { return m_error; }

private:
    // Offsets rather than pointers, since m_texts grows while a chunk is read and may move its
    // bytes.
    struct Kept {
        qsizetype offset[7];
        qsizetype size[7];
        qint64 seconds, id;
        std::optional<qint64> down, up, charge;
        EntryPrices prices;
    };

    // The next chunk, copied out so that the log is free again before it is written anywhere.
    bool fetch()
    {
        m_rows.clear();
        m_texts.clear();
        m_index = 0;
        // Built afresh for every chunk from m_listed, whose maxId each chunk lowers below its own
        // rows.
        const SqlCondition statement =
            listedStatement(m_qtDb, m_listed, ListedColumns::ForExport, chunkRows);
        const QByteArray sql = statement.text.toUtf8();
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), sql.constData(), int(sql.size()), &raw, nullptr) !=
            SQLITE_OK)
            return fail();
        const std::unique_ptr<sqlite3_stmt, Closer> q(raw);
        int place = 1;
        for (const QVariant& value : statement.values) {
            const int bound = value.typeId() == QMetaType::QString
                                  ? bindText(q.get(), place, value.toString().toUtf8())
                                  : sqlite3_bind_int64(q.get(), place, value.toLongLong());
            if (bound != SQLITE_OK)
                return fail();
            ++place;
        }
        int step;
        while ((step = sqlite3_step(q.get())) == SQLITE_ROW) {
            Kept k{};
            for (int i = 0; i < 7; ++i) {
                const auto* bytes =
                    reinterpret_cast<const char*>(sqlite3_column_text(q.get(), textColumns[i]));
                // Read after the text, so the count is of the text just returned, as SQLite asks.
                // A NULL gives a null pointer and 0 bytes, hence an empty view at the current
                // offset.
                k.size[i] = sqlite3_column_bytes(q.get(), textColumns[i]);
                k.offset[i] = m_texts.size();
                if (bytes)
                    m_texts.append(bytes, k.size[i]);
            }
            k.seconds = sqlite3_column_int64(q.get(), Seconds);
            auto number = [&](int column) -> std::optional<qint64> {
                // Checked first because sqlite3_column_int64 gives 0 for NULL, which would lose
                // the difference between none and zero.
                if (sqlite3_column_type(q.get(), column) == SQLITE_NULL)
                    return std::nullopt;
                return sqlite3_column_int64(q.get(), column);
            };
            k.down = number(Down);
            k.up = number(Up);
            if (const std::optional<qint64> perHour = number(PerHour))
                k.prices.perHour = Money::fromUnits(*perHour);
            if (const std::optional<qint64> perMegabyte = number(PerMb))
                k.prices.perMegabyte = Money::fromUnits(*perMegabyte);
            k.prices.tariffed = sqlite3_column_int64(q.get(), Tariffed) != 0;
            k.charge = number(Charge);
            k.id = sqlite3_column_int64(q.get(), Id);
            m_rows.push_back(k);
        }
        // Any other end of the steps, such as a lock held past busyMs, fails the chunk.
        if (step != SQLITE_DONE)
            return fail();
        // A short chunk is the last one, so no further statement runs.
        if (m_rows.size() < std::size_t(chunkRows))
            m_end = true;
        // An empty chunk also ends the reading: a listing of exactly 1000 rows reads them all in
        // one chunk and finds none in the second.
        if (m_rows.empty()) {
            m_end = true;
            return false;
        }
        // The rows come newest first, so a chunk ending at id 4001 sets maxId to 4000 for the next
        // chunk.
        m_listed.maxId = m_rows.back().id - 1; // the next chunk: the rows older than these
        return true;
    }

    static int bindText(sqlite3_stmt* q, int place, const QByteArray& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes. The copy is needed because the caller's
        // QByteArray is a temporary that is gone after the call.
        return sqlite3_bind_text(q, place, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }

    // Keeps SQLite's message for error(). Setting m_end and emptying the chunk makes every later
    // next return false.
    bool fail()
    {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db.get()));
        m_end = true;
        m_rows.clear();
        return false;
    }

    std::unique_ptr<sqlite3, Closer> m_db;
    QSqlDatabase m_qtDb;
    ListedRows m_listed;
    std::vector<Kept> m_rows;
    QByteArray m_texts;
    std::size_t m_index = 0;
    bool m_end = false;
    QString m_error;
};

} // namespace

namespace {

// The rows of one of db's temporary tables, copied into the same table of native.
bool copyTempRows(const QSqlDatabase& db, sqlite3* native, const QString& table)
{
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT * FROM temp.%1").arg(table)))
        return false;
    // One placeholder per column of the source table, so the insert takes each row as a whole; for
    // example, three columns give VALUES (?,?,?).
    const int columns = rows.record().count();
    QStringList places;
    for (int i = 0; i < columns; ++i)
        places << QStringLiteral("?");
    const QByteArray sql = QStringLiteral("INSERT INTO temp.%1 VALUES (%2)")
                               .arg(table, places.join(QLatin1Char(',')))
                               .toUtf8();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(native, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK)
        return false;
    const std::unique_ptr<sqlite3_stmt, Closer> insert(raw);
    while (rows.next()) {
        sqlite3_reset(insert.get());
        for (int i = 0; i < columns; ++i) {
            const QVariant value = rows.value(i);
            if (value.isNull()) {
                sqlite3_bind_null(insert.get(), i + 1);
            } else if (value.typeId() == QMetaType::QString) {
                const QByteArray text = value.toString().toUtf8();
                sqlite3_bind_text(insert.get(), i + 1, text.constData(), int(text.size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(insert.get(), i + 1, value.toLongLong());
            }
        }
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            return false;
    }
    return true;
}

} // namespace

std::unique_ptr<ExportRowReader> openExportRows(const QSqlDatabase& db, const ListedRows& listed)
{
    // A failure here leaves the reading to Qt SQL, whose reader reports it.
    if (QString error; !ensurePricing(db, error))
        return openQtExportRows(db, listed); // which says why
    const QFileInfo file(db.databaseName());
    // Only a log opened through Qt's QSQLITE driver from a regular file on disk can be opened a
    // second time; anything else, such as an in-memory log, is read through Qt SQL.
    if (db.driverName() != QLatin1String("QSQLITE") || !file.isFile())
        return openQtExportRows(db, listed);
    sqlite3* raw = nullptr;
    const QByteArray path = QFile::encodeName(file.absoluteFilePath());
    // Opened read-only and without SQLite's mutexes, since this connection is used from one thread
    // only.
    const int opened = sqlite3_open_v2(path.constData(), &raw,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before the result is checked: sqlite3_open_v2 can hand back a handle even when it
    // fails, and that handle must be closed too.
    std::unique_ptr<sqlite3, Closer> native(raw);
    if (opened != SQLITE_OK)
        return openQtExportRows(db, listed);
    sqlite3_busy_timeout(native.get(), busyMs);
    // A log of an older version is read with the tables it lacks standing in beside it (empty
    // temporary tables of db's connection): this connection gets the same.
    QSqlQuery standIns(db);
    // Turns each temporary table's definition into one for this connection. substr from 13 drops
    // the 12 characters of "CREATE TABLE", so "CREATE TABLE x (a)" becomes "CREATE TEMP TABLE x
    // (a)".
    if (!standIns.exec(QStringLiteral("SELECT 'CREATE TEMP TABLE' || substr(sql, 13) FROM "
                                      "sqlite_temp_master WHERE type = 'table' AND "
                                      "sql LIKE 'CREATE TABLE %'")))
        return openQtExportRows(db, listed);
    while (standIns.next()) {
        const QByteArray sql = standIns.value(0).toString().toUtf8();
        if (sqlite3_exec(native.get(), sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return openQtExportRows(db, listed);
    }
    // And the prices beside the log, with the charges priced for this listing.
    for (const char* table : {"entryprice", "freshcharge"})
        if (!copyTempRows(db, native.get(), QLatin1String(table)))
            return openQtExportRows(db, listed);
    return std::make_unique<SqliteExportRows>(std::move(native), db, listed);
}
