#pragma once
// The listed rows of the log, read as a whole in the listing's order: for the report, the
// export and any reader of a long listing, a chunk at a time.

#include "logfilter.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <vector>

// What one requery listed: the filter and the newest row it saw (-1: no limit).
struct ListedRows {
    LogFilter filter;
    qint64 maxId = -1;
};

// The listed rows' date, time, entry, duration and seconds (tanggal, waktu, Entry, Duration,
// waktua), newest first, read forward as they are walked. For an export, then also the bytes
// received and sent (rx, tx), when the connection began (started), all null where not known,
// the row's month and year (bulan, tahun), its entry's prices (pricebook.h's pricesColumns:
// cost per hour, price per MB, whether a tariff bills it) and its tariff's current charge
// (null without one). Last, the row's id. At most limit rows when limit > 0.
enum class ListedColumns { Plain, ForExport };
// The places of ListedColumns::ForExport's columns.
namespace ExportColumn {
enum : int {
    Date,
    Time,
    Entry,
    Duration,
    Seconds,
    Down,
    Up,
    Started,
    Month,
    Year,
    PerHour,
    PerMb,
    Tariffed,
    Charge,
    Id // last: the cursor reads on from it
};
}
QSqlQuery queryListedRows(const QSqlDatabase& db, const ListedRows& listed,
                          ListedColumns columns = ListedColumns::Plain, int limit = 0);
// The statement queryListedRows runs, with its values in order.
SqlCondition listedStatement(const QSqlDatabase& db, const ListedRows& listed,
                             ListedColumns columns, int limit);

// The listed rows as queryListedRows gives them, read a chunk at a time: between chunks
// nothing holds the log, so the program's writes never wait for a long read (an export or a
// report of a million rows), and only one chunk is in memory.
class ListedRowCursor {
public:
    ListedRowCursor(QSqlDatabase db, ListedRows listed,
                    ListedColumns columns = ListedColumns::Plain, int chunkRows = 1000);
    // Moves to the next row; false at the end or when the log cannot be read (error()).
    bool next();
    // The current row's value in a column, by its place in queryListedRows' order.
    const QVariant& value(int column) const { return m_values[m_index * m_width + column]; }
    // The current row with its columns' names, for a reader by name.
    QSqlRecord record() const;
    QString error() const { return m_error; }

private:
    bool fetch();
    std::size_t rows() const { return m_width ? m_values.size() / m_width : 0; }

    QSqlDatabase m_db;
    ListedRows m_listed;
    ListedColumns m_columns;
    int m_chunkRows;
    QSqlRecord m_names;             // the columns, without values
    std::vector<QVariant> m_values; // the chunk's rows, one after another
    std::size_t m_width = 0;        // columns a row
    std::size_t m_index = 0;
    bool m_fetched = false;
    bool m_end = false;
    QString m_error;
};
