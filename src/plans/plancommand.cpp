#include "plancommand.h"

#include "logview.h"
#include "plan.h"
#include "plantext.h"
#include "sqlrun.h"

#include <QSqlQuery>

namespace {

// Whether the log holds rows or a price of the entry (any case).
bool loggedEntry(const QSqlDatabase& db, const QString& entry)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    return execWith(q,
                    QStringLiteral("SELECT 1 FROM log WHERE Entry = ? UNION ALL "
                                   "SELECT 1 FROM harga WHERE entry = ? COLLATE NOCASE LIMIT 1"),
                    {entry, entry}) &&
           q.next();
}

} // namespace

int runPlanCommand(const QSqlDatabase& db, const PlanRequest& request, const QStringList& phoneBook,
                   QString& error)
{
    if (request.clear) {
        if (!request.assignments.isEmpty()) {
            error = QStringLiteral("--clear removes the whole plan; it takes no name=value");
            return 2;
        }
        return removePlan(db, request.entry, error) ? 0 : 1;
    }
    const std::optional<Plan> existing = readPlan(db, request.entry);
    if (!existing && !phoneBook.contains(request.entry, Qt::CaseInsensitive) &&
        !loggedEntry(db, request.entry)) {
        error = QStringLiteral("There is no entry \"%1\" in the phone book or the log")
                    .arg(request.entry);
        return 2;
    }
    if (request.assignments.isEmpty()) {
        error = QStringLiteral("--plan needs name=value: billing-day=15 time=40h traffic=5GB "
                               "money=100 per-mb=0.05 warn=80,90,100 act-at=100 act=hang-up, or "
                               "--clear");
        return 2;
    }
    Plan plan;
    if (existing) {
        plan = *existing;
    } else {
        // Kept as the phone book spells it, where it lists the entry.
        plan.entry = request.entry;
        for (const QString& name : phoneBook)
            if (name.compare(request.entry, Qt::CaseInsensitive) == 0)
                plan.entry = name;
    }
    for (const QString& assignment : request.assignments)
        if (!setPlanField(plan, assignment, error))
            return 2;
    if (error = planProblem(plan); !error.isEmpty())
        return 2;
    return writePlan(db, plan, error) ? 0 : 1;
}

int runStatusCommand(const QSqlDatabase& db, const StatusRequest& request, QDate today,
                     QByteArray* output)
{
    const std::vector<PlanStanding> standings = currentStandings(db, today);
    *output =
        request.json ? statusJson(standings) : statusText(standings, QLocale::system()).toUtf8();
    for (const PlanStanding& s : standings)
        if (s.exceeded())
            return 3;
    return 0;
}
