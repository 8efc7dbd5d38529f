#pragma once
// Prices and plans changed by another program on the same log (another copy of this program
// run with --plan, a tool): noticed at a look that costs one pragma while nothing else wrote.

#include "sqlrun.h"

#include <QSqlDatabase>
#include <QString>

class OutsideChanges {
public:
    explicit OutsideChanges(QSqlDatabase db);

    // Whether another connection changed the prices or the plans since the last look (the
    // first look only takes note). Writes of this connection never count; another's rows,
    // or what the shared log's sync notes, change nothing here. Called each second, it looks
    // at the first call and then at every lookEvery-th: such a change shows within seconds.
    bool pricesOrPlansChanged();
    static constexpr int lookEvery = 5;

private:
    QString fingerprint() const;

    QSqlDatabase m_db;
    StatementCache m_pragma{m_db}; // the look each second, prepared once
    qint64 m_version = -1;
    int m_calls = 0;
    QString m_fingerprint;
};
