#pragma once
// Running one statement with its values bound in order: the log's one way to do it.

#include <QSqlQuery>
#include <QVariantList>

// Prepares statement, binds values and runs it; false when any step fails (q says why).
inline bool execWith(QSqlQuery& q, const QString& statement, const QVariantList& values = {})
{
    if (!q.prepare(statement))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}
