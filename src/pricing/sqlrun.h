#pragma once
// Running statements on the log: once with its values bound in order, or prepared once and run
// again for the life of a connection.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <unordered_map>

// Prepares statement, binds values and runs it; false when any step fails (q says why).
inline bool execWith(QSqlQuery& q, const QString& statement, const QVariantList& values = {})
{
    if (!q.prepare(statement))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

// Statements prepared once and run again with new values: preparing is most of what a small
// statement costs, and the same few run at every write. For one connection; clear() when it is
// opened anew. A query it returns is read, then finished (finish()), before the next run of the
// same statement, so that no read stays open on the log.
class StatementCache {
public:
    explicit StatementCache(QSqlDatabase db = {})
        : m_db(std::move(db))
    {}

    // The statement, prepared the first time, run with values bound in order; null when it
    // cannot be prepared or run (lastError() says why).
    QSqlQuery* run(const QString& statement, const QVariantList& values = {})
    {
        auto found = m_queries.find(statement);
        if (found == m_queries.end()) {
            QSqlQuery q(m_db);
            q.setForwardOnly(true);
            if (!q.prepare(statement)) {
                m_lastError = q.lastError();
                return nullptr;
            }
            found = m_queries.emplace(statement, std::move(q)).first;
        }
        QSqlQuery& q = found->second;
        for (qsizetype i = 0; i < values.size(); ++i)
            q.bindValue(int(i), values[i]);
        if (!q.exec()) {
            m_lastError = q.lastError();
            q.finish();
            return nullptr;
        }
        return &q;
    }
    QSqlError lastError() const { return m_lastError; }
    const QSqlDatabase& database() const { return m_db; }
    // Forgets every prepared statement: the connection was closed and opened again.
    void clear() { m_queries.clear(); }

private:
    struct Hash {
        std::size_t operator()(const QString& s) const { return qHash(s); }
    };
    QSqlDatabase m_db;
    std::unordered_map<QString, QSqlQuery, Hash> m_queries;
    QSqlError m_lastError;
};
