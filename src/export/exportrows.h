#pragma once
// The listed rows as the export reads them: a chunk of the log at a time (nothing holds the
// log between chunks), texts as the log's own UTF-8, numbers as numbers. Read through SQLite's
// own functions on the program's connection where the build has them (no text conversion, no
// variant per value: several times quicker on a long log), else through Qt SQL.

#include "cost.h"
#include "listedrows.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <memory>
#include <optional>

struct ExportRow {
    // UTF-8, valid until the next row is read.
    QByteArrayView date, time, entry, duration, started, month, year;
    qint64 seconds = 0;
    std::optional<qint64> down, up; // the traffic, where it was counted
    EntryPrices prices;             // its entry's
    std::optional<qint64> charge;   // its tariff's current charge, where it has one
    qint64 id = 0;

    // What it used, for addCost (cost.h).
    Use use() const { return {seconds, down.value_or(0) + up.value_or(0), charge.value_or(0)}; }
};

class ExportRowReader {
public:
    virtual ~ExportRowReader() = default;
    // The next row; false at the end or when the log cannot be read (error()).
    virtual bool next(ExportRow& row) = 0;
    virtual QString error() const = 0;
};

// The reader for the listed rows: SQLite's own where it can be used on the connection.
std::unique_ptr<ExportRowReader> openExportRows(const QSqlDatabase& db, const ListedRows& listed);
// The reader through Qt SQL, which every build has.
std::unique_ptr<ExportRowReader> openQtExportRows(const QSqlDatabase& db, const ListedRows& listed);

// The day each row began, as an ISO 8601 date ("2026-03-07"): from its start where one is kept,
// else from its stored date read in every locale's format; empty where neither can be read. A
// log holds a few thousand days at most: each day's text is read once, from then on it is
// looked up (and a log of another kind is bounded all the same).
class ExportRowDays {
public:
    QByteArray of(const ExportRow& row);

private:
    QByteArray m_key;
    QHash<QByteArray, QByteArray> m_days; // a day's text and its ISO date ("" unreadable)
};
