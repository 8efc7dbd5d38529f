#include "logpagemodel.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <limits>

LogPageModel::LogPageModel(QSqlDatabase db, QObject* parent)
    : QAbstractTableModel(parent)
    , m_db(std::move(db))
    , m_titles{QStringLiteral("tanggal"), QStringLiteral("waktu"), QStringLiteral("Entry"),
               QStringLiteral("Duration")}
{}

void LogPageModel::reset(const ListedRows& listed, qint64 count)
{
    beginResetModel();
    m_listed = listed;
    m_count = int(std::min<qint64>(count, std::numeric_limits<int>::max()));
    m_pages.clear();
    endResetModel();
}

void LogPageModel::rowInserted(qint64, const ListedRows& listed)
{
    beginInsertRows({}, 0, 0);
    m_listed = listed;
    ++m_count;
    m_pages.clear(); // every row moved down by one
    endInsertRows();
}

void LogPageModel::rowChanged(qint64 id)
{
    for (Page& page : m_pages)
        for (std::size_t i = 0; i < page.rows.size(); ++i)
            if (page.rows[i].id == id) {
                const int number = page.first + int(i);
                const std::vector<Row> fresh = query(id, id - 1, false, 0);
                if (fresh.empty())
                    return;
                page.rows[i] = fresh.front();
                emit dataChanged(index(number, 0), index(number, columnCount() - 1));
                return;
            }
}

int LogPageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int LogPageModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant LogPageModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (!index.isValid() || index.column() < 0 || index.column() >= 4)
        return {};
    const Row* r = row(index.row());
    return r ? QVariant(r->fields[index.column()]) : QVariant();
}

QVariant LogPageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole) &&
        section >= 0 && section < m_titles.size())
        return m_titles[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool LogPageModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                 int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_titles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

int LogPageModel::rowsHeld() const
{
    int held = 0;
    for (const Page& page : m_pages)
        held += int(page.rows.size());
    return held;
}

const LogPageModel::Row* LogPageModel::row(int number) const
{
    if (number < 0 || number >= m_count)
        return nullptr;
    const int first = number / pageSize * pageSize;
    const Page* page = nullptr;
    for (Page& p : m_pages)
        if (p.first == first) {
            p.lastUse = ++m_uses;
            page = &p;
            break;
        }
    if (!page)
        page = fetch(first);
    if (!page || number - first >= int(page->rows.size()))
        return nullptr;
    return &page->rows[std::size_t(number - first)];
}

const LogPageModel::Page* LogPageModel::fetch(int first) const
{
    Page page;
    page.first = first;
    // Beside a kept page, the next rows are found from its last (or first) id.
    for (const Page& p : m_pages) {
        if (p.first + pageSize == first && !p.rows.empty()) {
            page.rows = query(p.rows.back().id - 1, -1, false, 0);
            break;
        }
        if (p.first - pageSize == first && !p.rows.empty()) {
            page.rows = query(m_listed.maxId, p.rows.front().id, true, 0);
            std::reverse(page.rows.begin(), page.rows.end());
            break;
        }
    }
    if (page.rows.empty())
        page.rows = query(m_listed.maxId, -1, false, first);
    if (page.rows.empty())
        return nullptr;
    page.lastUse = ++m_uses;
    if (int(m_pages.size()) >= maxPages) {
        auto oldest =
            std::min_element(m_pages.begin(), m_pages.end(),
                             [](const Page& a, const Page& b) { return a.lastUse < b.lastUse; });
        *oldest = std::move(page);
        return &*oldest;
    }
    m_pages.push_back(std::move(page));
    return &m_pages.back();
}

// The listed rows with ids in (after, upTo], newest first or oldest first. One bound of each
// kind only: SQLite seeks on one upper bound and would scan down to a second one.
std::vector<LogPageModel::Row> LogPageModel::query(qint64 upTo, qint64 after, bool ascending,
                                                   int offset) const
{
    const qint64 bound = m_listed.maxId < 0 ? upTo : std::min(upTo, m_listed.maxId);
    const SqlCondition where = logCondition(m_listed.filter, QStringLiteral("a"), bound);
    QString extra;
    QVariantList values;
    if (after >= 0) {
        extra = QStringLiteral(" AND a.id > ?");
        values << after;
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    QString sql =
        QStringLiteral("SELECT a.id, a.tanggal, a.waktu, a.Entry, a.Duration FROM log a ") +
        where.text + extra +
        (ascending ? QStringLiteral(" ORDER BY a.id ASC") : QStringLiteral(" ORDER BY a.id DESC")) +
        QStringLiteral(" LIMIT %1").arg(pageSize);
    if (offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(offset);
    std::vector<Row> rows;
    if (!q.prepare(sql))
        return rows;
    for (const QVariant& v : where.values)
        q.addBindValue(v);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning("dialtally: the listed rows cannot be read: %s",
                 qUtf8Printable(q.lastError().text()));
        return rows;
    }
    rows.reserve(pageSize);
    while (q.next()) {
        Row r;
        r.id = q.value(0).toLongLong();
        for (int i = 0; i < 4; ++i)
            r.fields[i] = q.value(i + 1).toString();
        rows.push_back(std::move(r));
    }
    return rows;
}
