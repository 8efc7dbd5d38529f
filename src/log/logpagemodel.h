#pragma once
// The grid's rows: the listed rows of the log in the order chosen (newest first unless the
// user sorts by another column), fetched a page at a time as they are shown. The view is told
// of a page of rows at first and of the next one each time it scrolls to the end (a view keeps
// a few bytes for every row it knows of), and only a few pages are kept, so its memory stays
// the same however many rows are listed and whatever the user scrolls to: a page next to a kept
// one is found from its neighbour's sort key and id (an index seek where there is an index),
// any other by its position. Sorting is done by the log's own SQL.

#include "logview.h"
#include "sqlrun.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QSqlDatabase>
#include <QStringList>

#include <vector>

class LogPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int pageSize = 256;
    static constexpr int maxPages = 8;

    // Machine only in a listing of the shared log's copy: whose connection the row is.
    // Down and Up: the bytes received and sent, blank where the connection's were not counted.
    enum Column { Date, Time, Entry, Duration, Cost, Down, Up, Machine, ColumnCount };
    // The row's id in the log, for data() of any column.
    static constexpr int IdRole = Qt::UserRole + 1;
    // Whether a row of the shared log was changed on its server by anyone but its own
    // machine's recording (the grid shows it in dark red), and the tip every cell then has.
    static constexpr int AlteredRole = Qt::UserRole + 2;
    static inline const QString alteredTip =
        QStringLiteral("Changed on the shared log's server, not by its machine's recording "
                       "(the server's table loghistory says by whom and when)");

    explicit LogPageModel(QSqlDatabase db, QLocale locale = QLocale::system(),
                          QObject* parent = nullptr);

    // Lists count rows of listed.
    void reset(const ListedRows& listed, qint64 count);
    // The rows come from db from the next reset on.
    void setDatabase(const QSqlDatabase& db);
    // The row with this id joined the listing as its newest row.
    void rowInserted(qint64 id, const ListedRows& listed);
    // The row with this id changed in the log (its duration, cost and traffic).
    void rowChanged(qint64 id);

    // The rows listed, and of those the rows the view knows of (rowCount()).
    int listedCount() const { return m_count; }
    int rowCount(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Tells the view of every listed row (for a reader of the whole listing).
    void fetchAll();
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    // Date and time sort by the row's id (the order connections began), entry by name
    // without regard to case, duration by seconds, cost by seconds times the cost per hour,
    // down and up by their bytes (none counted as 0); equal keys by id.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Whether the rows are the shared log's copy's, with the machine of each.
    bool showsMachine() const { return m_showMachine; }
    // Rows held in memory now (for the benchmarks and tests).
    int rowsHeld() const;

private:
    struct Row {
        qint64 id = 0;
        QVariant key; // the sort key, when it is not the id
        QString fields[ColumnCount];
        bool altered = false;
    };
    struct Page {
        int first = 0; // the listing's row number of rows[0]
        std::vector<Row> rows;
        quint64 lastUse = 0;
    };
    // Where a query starts: after (or before) this row in the listing's order.
    struct Seek {
        const Row* from = nullptr;
        bool before = false;
    };

    bool sortedById() const { return m_sortColumn == Date || m_sortColumn == Time; }
    bool descending() const { return m_sortOrder == Qt::DescendingOrder; }
    QString sortKey() const;
    const Row* row(int number) const;
    const Page* fetch(int first) const;
    std::vector<Row> query(Seek seek, int offset, qint64 onlyId = -1) const;
    Row makeRow(const class QSqlQuery& q) const;

    QSqlDatabase m_db;
    bool m_showMachine = false; // the log is a copy of the shared log's, with machines
    bool m_markAltered = false; // the log is a copy of the shared log's
    QLocale m_locale;
    mutable StatementCache m_statements; // the page queries of this listing, prepared once
    ListedRows m_listed;
    int m_count = 0;
    int m_shown = 0; // the first rows of the listing, the ones the view knows of
    int m_sortColumn = Date;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    QStringList m_titles;
    mutable std::vector<Page> m_pages;
    mutable quint64 m_uses = 0;
};
