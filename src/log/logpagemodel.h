#pragma once
// The grid's rows: the listed rows of the log, newest first, fetched a page at a time as they
// are shown. Only a few pages are kept, so its memory stays the same whatever the user scrolls
// to: a page next to a kept one is found by its neighbour's id (an index seek), any other by
// its position.

#include "logview.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QStringList>

#include <vector>

class LogPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int pageSize = 256;
    static constexpr int maxPages = 8;

    explicit LogPageModel(QSqlDatabase db, QObject* parent = nullptr);

    // Lists count rows of listed.
    void reset(const ListedRows& listed, qint64 count);
    // The row with this id joined the listing as its newest row.
    void rowInserted(qint64 id, const ListedRows& listed);
    // The row with this id changed in the log.
    void rowChanged(qint64 id);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    // Rows held in memory now (for the benchmarks and tests).
    int rowsHeld() const;

private:
    struct Row {
        qint64 id = 0;
        QString fields[4]; // date, time, entry, duration
    };
    struct Page {
        int first = 0; // the listing's row number of rows[0]
        std::vector<Row> rows;
        quint64 lastUse = 0;
    };

    const Row* row(int number) const;
    const Page* fetch(int first) const;
    std::vector<Row> query(qint64 upTo, qint64 after, bool ascending, int offset) const;

    QSqlDatabase m_db;
    ListedRows m_listed;
    int m_count = 0;
    QStringList m_titles;
    mutable std::vector<Page> m_pages;
    mutable quint64 m_uses = 0;
};
