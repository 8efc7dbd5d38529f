// One class: paging and sorting meet in every query (a page is found from its neighbour's
// sort key and id), so they stay together.
#include "logpagemodel.h"

#include "pricebook.h"
#include "sqlrun.h"
#include "traffic.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>

namespace {

// The columns every query reads, in this order, then the sort key (%1), whether the row was
// changed on the shared log's server and its machine (%3 and %4: a copy of it has the
// columns), the row's tariff charge and its entry's prices.
const QString selectedColumns =
    QStringLiteral("SELECT a.id, a.tanggal, a.waktu, a.Entry, a.Duration, a.waktua, t.rx, t.tx, "
                   "%1, %3, %4, %2, %5 FROM log a LEFT JOIN traffic t ON t.id = a.id %6 ")
        .arg(QStringLiteral("%1"), chargeSql(QStringLiteral("a")), QStringLiteral("%3"),
             QStringLiteral("%4"), pricesColumns(), pricesJoin(QStringLiteral("a")));
namespace Selected {
enum : int { Seconds = 5, Down, Up, SortKey, Altered, Machine, Charge, Prices };
}

} // namespace

LogPageModel::LogPageModel(QSqlDatabase db, QLocale locale, QObject* parent)
    : QAbstractTableModel(parent)
    , m_db(std::move(db))
    , m_locale(std::move(locale))
    , m_statements(m_db)
    , m_titles{QStringLiteral("tanggal"),  QStringLiteral("waktu"),  QStringLiteral("Entry"),
               QStringLiteral("Duration"), QStringLiteral("cost"),   QStringLiteral("down"),
               QStringLiteral("up"),       QStringLiteral("machine")}
{}

void LogPageModel::setDatabase(const QSqlDatabase& db)
{
    m_statements = StatementCache(db);
    m_db = db;
}

void LogPageModel::reset(const ListedRows& listed, qint64 count)
{
    beginResetModel();
    m_listed = listed;
    m_count = int(std::min<qint64>(count, std::numeric_limits<int>::max()));
    m_shown = std::min(m_count, int(pageSize));
    m_pages.clear();
    m_statements.clear(); // a new listing, perhaps of a log opened anew
    const QSqlRecord columns = m_db.record(QStringLiteral("log"));
    m_markAltered = columns.contains(QStringLiteral("altered"));
    m_showMachine = columns.contains(QStringLiteral("machine"));
    endResetModel();
}

void LogPageModel::rowInserted(qint64 id, const ListedRows& listed)
{
    m_listed = listed;
    int position = 0; // newest first: the top
    if (!(sortedById() && descending())) {
        // Where it goes: after every listed row that comes before it in this order.
        const std::vector<Row> fresh = query({}, 0, id);
        if (!fresh.empty()) {
            const QString key = sortedById() ? QStringLiteral("a.id") : sortKey();
            const SqlCondition where =
                logCondition(m_listed.filter, QStringLiteral("a"), m_listed.maxId);
            QVariantList values = where.values;
            if (!sortedById())
                values << fresh.front().key;
            values << id;
            QSqlQuery q(m_db);
            q.setForwardOnly(true);
            const QString comesBefore = descending() ? QStringLiteral(">") : QStringLiteral("<");
            const QString seek =
                sortedById() ? QStringLiteral(" AND a.id ") + comesBefore + QStringLiteral(" ?")
                             : QStringLiteral(" AND (") + key + QStringLiteral(", a.id) ") +
                                   comesBefore + QStringLiteral(" (?, ?)");
            const QString sql =
                QStringLiteral("SELECT COUNT(*) FROM log a LEFT JOIN traffic t ON t.id = a.id ") +
                pricesJoin(QStringLiteral("a")) + QLatin1Char(' ') + where.text + seek;
            if (execWith(q, sql, values) && q.next())
                position = std::min(int(q.value(0).toLongLong()), m_count);
        }
    }
    // The view sees it where it knows of the rows around it (or of all of them).
    const bool seen = position < m_shown || m_shown == m_count;
    if (seen)
        beginInsertRows({}, position, position);
    ++m_count;
    m_pages.clear(); // rows after it moved down by one
    if (seen) {
        ++m_shown;
        endInsertRows();
    }
}

void LogPageModel::rowChanged(qint64 id)
{
    if (m_sortColumn == Duration || m_sortColumn == Cost || m_sortColumn == Down ||
        m_sortColumn == Up) {
        // Its place in the order may change: read the shown pages afresh.
        emit layoutAboutToBeChanged();
        m_pages.clear();
        emit layoutChanged();
        return;
    }
    for (Page& page : m_pages)
        for (std::size_t i = 0; i < page.rows.size(); ++i)
            if (page.rows[i].id == id) {
                const int number = page.first + int(i);
                const std::vector<Row> fresh = query({}, 0, id);
                if (fresh.empty())
                    return;
                page.rows[i] = fresh.front();
                // A rewrite changes the seconds, and with them the cost and the traffic.
                emit dataChanged(index(number, Duration), index(number, Up));
                return;
            }
}

int LogPageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

bool LogPageModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_shown < m_count;
}

void LogPageModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const int more = std::min(int(pageSize), m_count - m_shown);
    beginInsertRows({}, m_shown, m_shown + more - 1);
    m_shown += more;
    endInsertRows();
}

void LogPageModel::fetchAll()
{
    if (!canFetchMore({}))
        return;
    beginInsertRows({}, m_shown, m_count - 1);
    m_shown = m_count;
    endInsertRows();
}

int LogPageModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_showMachine ? ColumnCount : Machine;
}

QVariant LogPageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() < 0 || index.column() >= columnCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Cost || index.column() == Down || index.column() == Up
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != IdRole &&
        role != Qt::ToolTipRole && role != AlteredRole)
        return {};
    const Row* r = row(index.row());
    if (!r)
        return {};
    if (role == IdRole)
        return r->id;
    if (role == AlteredRole)
        return r->altered;
    if (role == Qt::ToolTipRole && r->altered)
        return alteredTip;
    if (role == Qt::ToolTipRole)
        return {};
    return r->fields[index.column()];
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

void LogPageModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        column = Date;
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_sortColumn = column;
    m_sortOrder = order;
    m_pages.clear();
    // The rows the view had selected are somewhere else now: it selects nothing.
    for (const QModelIndex& i : persistentIndexList())
        changePersistentIndex(i, QModelIndex());
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int LogPageModel::rowsHeld() const
{
    int held = 0;
    for (const Page& page : m_pages)
        held += int(page.rows.size());
    return held;
}

QString LogPageModel::sortKey() const
{
    switch (m_sortColumn) {
    case Entry:
        return QStringLiteral("a.Entry");
    case Duration:
        return QStringLiteral("COALESCE(a.waktua, 0)");
    case Cost: // in ten-thousandths, as the rule prices a row (cost.h)
        return QStringLiteral("(CASE WHEN ep.tariffed THEN COALESCE(%1, 0) ELSE "
                              "COALESCE(a.waktua, 0) * COALESCE(ep.per_hour, 0) / 3600.0 END + "
                              "(COALESCE(t.rx, 0) + COALESCE(t.tx, 0)) * COALESCE(ep.per_mb, 0) "
                              "/ 1e6)")
            .arg(chargeSql(QStringLiteral("a")));
    case Down:
        return QStringLiteral("COALESCE(t.rx, 0)");
    case Up:
        return QStringLiteral("COALESCE(t.tx, 0)");
    case Machine:
        return m_showMachine ? QStringLiteral("COALESCE(a.machine, '')") : QStringLiteral("a.id");
    default:
        return QStringLiteral("a.id");
    }
}

const LogPageModel::Row* LogPageModel::row(int number) const
{
    if (number < 0 || number >= m_shown)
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
    // Beside a kept page, the next rows are found from its last (or first) row.
    for (const Page& p : m_pages) {
        if (p.first + pageSize == first && !p.rows.empty()) {
            page.rows = query({&p.rows.back(), false}, 0);
            break;
        }
        if (p.first - pageSize == first && !p.rows.empty()) {
            page.rows = query({&p.rows.front(), true}, 0);
            break;
        }
    }
    if (page.rows.empty())
        page.rows = query({}, first);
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

// A page of listed rows in the listing's order, starting after (or ending before) the seek's
// row, or at offset; or only the row with id onlyId. By id, one bound of each kind only:
// SQLite seeks on one upper bound and would scan down to a second one.
std::vector<LogPageModel::Row> LogPageModel::query(Seek seek, int offset, qint64 onlyId) const
{
    // The direction this query reads: the listing's, or against it for the page before.
    const bool desc = descending() != seek.before;
    const QString comparison = desc ? QStringLiteral("<") : QStringLiteral(">");
    qint64 bound = m_listed.maxId;
    QString extra;
    QVariantList values;
    if (onlyId >= 0) {
        extra = QStringLiteral(" AND a.id = ?");
        values << onlyId;
    } else if (seek.from && sortedById()) {
        if (desc) {
            bound = bound < 0 ? seek.from->id - 1 : std::min(bound, seek.from->id - 1);
        } else {
            extra = QStringLiteral(" AND a.id > ?");
            values << seek.from->id;
        }
    } else if (seek.from) {
        extra = QStringLiteral(" AND (%1, a.id) %2 (?, ?)").arg(sortKey(), comparison);
        values << seek.from->key << seek.from->id;
    }
    const SqlCondition where = logCondition(m_listed.filter, QStringLiteral("a"), bound);
    const QString direction = desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    const QString order = sortedById() ? QStringLiteral(" ORDER BY a.id") + direction
                                       : QStringLiteral(" ORDER BY ") + sortKey() + direction +
                                             QStringLiteral(", a.id") + direction;
    QString sql =
        selectedColumns.arg(sortedById() ? QStringLiteral("NULL") : sortKey(),
                            m_markAltered ? QStringLiteral("a.altered") : QStringLiteral("NULL"),
                            m_showMachine ? QStringLiteral("a.machine") : QStringLiteral("NULL")) +
        where.text + extra + order + QStringLiteral(" LIMIT %1").arg(pageSize);
    if (offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(offset);

    std::vector<Row> rows;
    QSqlQuery* q = m_statements.run(sql, where.values + values);
    if (!q) {
        qWarning("dialtally: the listed rows cannot be read: %s",
                 qUtf8Printable(m_statements.lastError().text()));
        return rows;
    }
    rows.reserve(pageSize);
    while (q->next())
        rows.push_back(makeRow(*q));
    q->finish(); // nothing holds the log between pages
    if (seek.before)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

LogPageModel::Row LogPageModel::makeRow(const QSqlQuery& q) const
{
    Row r;
    r.id = q.value(0).toLongLong();
    for (int i = 0; i < 4; ++i)
        r.fields[i] = q.value(i + 1).toString();
    // A cost where the entry has a price; none where its tariff cannot be read.
    const EntryPrices prices = pricesAt(q, Selected::Prices);
    if (hasCost(prices, !q.value(Selected::Charge).isNull()))
        r.fields[Cost] = cost(prices, Use{q.value(Selected::Seconds).toLongLong(),
                                          q.value(Selected::Down).toLongLong() +
                                              q.value(Selected::Up).toLongLong(),
                                          q.value(Selected::Charge).toLongLong()})
                             .display(m_locale);
    if (!q.value(Selected::Down).isNull()) {
        const auto down = q.value(Selected::Down).toULongLong(),
                   up = q.value(Selected::Up).toULongLong();
        r.fields[Down] = trafficText(down);
        r.fields[Up] = trafficText(up);
    }
    r.key = q.value(Selected::SortKey);
    r.altered = q.value(Selected::Altered).toInt() == 1;
    r.fields[Machine] = q.value(Selected::Machine).toString();
    return r;
}
