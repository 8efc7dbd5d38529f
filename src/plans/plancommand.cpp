/*
 * Runs the plan, status and tariff commands against the log and turns each outcome into an exit
 * status: 0 done, 2 bad input, 1 when the log refuses, and 3 from status when an allowance is
 * exceeded. A new plan or tariff is taken only for an entry that the phone book lists or the log
 * already knows, and is stored under the phone book's spelling where it has one. runPlanCommand
 * sorts assignments into tariff fields, plan fields and a traffic correction, checks them all,
 * then writes them in one transaction.
 */
#include "plancommand.h"

#include "charges.h"
#include "entryname.h"
#include "logview.h"
#include "plan.h"
#include "plantext.h"
#include "pricebook.h"
#include "sqlrun.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// Whether the log holds rows, a price, a plan or a tariff of the entry (any case).
bool loggedEntry(const QSqlDatabase& db, const QString& entry)
{
    QString error;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // ensurePricing must succeed first, because the query reads temp.entryprice; the key is
    // entryKey of the name, so case does not matter. Any failure counts as an unknown entry.
    return ensurePricing(db, error) &&
           execWith(q, QStringLiteral("SELECT 1 FROM temp.entryprice WHERE key = ? LIMIT 1"),
                    {entryKey(entry)}) &&
           q.next();
}

// Why an entry that has neither plan nor tariff yet cannot have one: it is neither in the
// phone book nor in the log. Empty when it may.
QString unknownEntryProblem(const QSqlDatabase& db, const QString& entry,
                            const QStringList& phoneBook)
{
    if (std::any_of(phoneBook.begin(), phoneBook.end(),
                    [&](const QString& name) { return sameEntry(name, entry); }) ||
        loggedEntry(db, entry))
        return {};
    return QStringLiteral("There is no entry \"%1\" in the phone book or the log").arg(entry);
}

// The entry as the phone book spells it, where it lists it.
QString phoneBookSpelling(const QString& entry, const QStringList& phoneBook)
{
    for (const QString& name : phoneBook)
        if (sameEntry(name, entry))
            return name;
    return entry;
}

} // namespace

int runPlanCommand(const QSqlDatabase& db, const PlanRequest& request, const QStringList& phoneBook,
                   QDate today, QString& error)
{
    if (request.clear) {
        if (!request.assignments.isEmpty()) {
            error = QStringLiteral("--clear removes the whole plan; it takes no name=value");
            return 2;
        }
        return removePlan(db, request.entry, error) ? 0 : 1;
    }
    const std::optional<Plan> existing = readPlan(db, request.entry);
    // Only an entry without a stored plan must prove known; the check itself fills error, so it is
    // empty when the entry passes.
    if (!existing && !(error = unknownEntryProblem(db, request.entry, phoneBook)).isEmpty())
        return 2;
    if (request.assignments.isEmpty()) {
        error = QStringLiteral("--plan needs name=value: billing-day=15 time=40h traffic=5GB "
                               "money=100 per-mb=0.05 warn=80,90,100 act-at=100 act=hang-up "
                               "traffic@night=10GB main=rest adjust-bytes=+120MB, or --clear");
        return 2;
    }
    // An existing plan is edited, so fields not assigned keep their values; a new one starts from
    // Plan's defaults.
    Plan plan;
    if (existing)
        plan = *existing;
    else
        plan.entry = phoneBookSpelling(request.entry, phoneBook);
    // unit=, fee= and minimum= are the entry's tariff's, the rest the plan's.
    std::optional<Tariff> tariff;
    QStringList planFields;
    std::optional<qint64> adjustment; // of the period holding today; 0 removes it
    for (const QString& assignment : request.assignments) {
        const QString name = assignment.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        if (name == QLatin1String("adjust-bytes")) {
            const QString value = assignment.section(QLatin1Char('='), 1).trimmed();
            // An empty value gives 0, which removes the correction; a bad one leaves adjustment
            // empty with the reason in error. With several adjust-bytes, the last wins.
            adjustment = value.isEmpty() ? 0 : parsePlanAdjustment(value, error);
            if (!adjustment)
                return 2;
            continue;
        }
        if (name != QLatin1String("unit") && name != QLatin1String("fee") &&
            name != QLatin1String("minimum")) {
            planFields << assignment;
            continue;
        }
        // The tariff is loaded once, on the first tariff field, so several fields edit the same
        // copy.
        if (!tariff)
            tariff = entryTariff(db, plan.entry).value_or(Tariff());
        if (!setTariffField(*tariff, name, assignment.section(QLatin1Char('='), 1).trimmed(),
                            error))
            return 2;
    }
    // Plan fields are checked whenever there are any, and also when only adjust-bytes was given,
    // since the plan is written then too.
    if (!planFields.isEmpty() || !tariff) {
        for (const QString& assignment : planFields)
            if (!setPlanField(plan, assignment, error))
                return 2;
        if (error = planProblem(plan); !error.isEmpty())
            return 2;
        // A band's allowance set now names a band of the tariff (one given now, or the
        // entry's).
        Plan named = plan;
        // Only bands named in this command are checked: for traffic@night=10GB the text between
        // '@' and '=' is night, compared without case. Bands already stored are not checked again.
        std::erase_if(named.bands, [&planFields](const BandAllowance& b) {
            return !std::any_of(planFields.cbegin(), planFields.cend(), [&b](const QString& a) {
                return a.section(QLatin1Char('='), 0, 0)
                           .section(QLatin1Char('@'), 1)
                           .trimmed()
                           .compare(b.band, Qt::CaseInsensitive) == 0;
            });
        });
        if (!named.bands.empty()) {
            // A tariff edited in this command is checked against in place of the stored one.
            const std::optional<Tariff> billing = tariff ? tariff : entryTariff(db, plan.entry);
            if (error = bandAllowanceProblem(named, billing); !error.isEmpty())
                return 2;
        }
    }
    QSqlDatabase log = db;
    if (!log.transaction()) {
        error = log.lastError().text();
        return 1;
    }
    // Both or neither: a tariff without nothing to bill it by is no tariff.
    const bool written =
        (!tariff ||
         setEntryTariff(db, plan.entry, tariff->isPlain() ? std::nullopt : tariff, error)) &&
        ((planFields.isEmpty() && tariff && !adjustment) || writePlan(db, plan, error)) &&
        (!adjustment ||
         setByteAdjustment(db, plan.entry, billingPeriod(plan.billingDay, today).start, *adjustment,
                           error)) &&
        log.commit();
    // The steps run in order and stop at the first failure. A plain tariff is stored as none;
    // writePlan is skipped only when tariff fields alone were given; the correction is filed under
    // the start of the billing period holding today, by the billing day just set.
    if (!written)
        log.rollback();
    return written ? 0 : 1;
}

int runStatusCommand(const QSqlDatabase& db, const StatusRequest& request, QDate today,
                     QByteArray* output, QString& error)
{
    const std::vector<PlanStanding> standings = currentStandings(db, today);
    // Every plan's entry must price before anything is written, so output is either complete or
    // untouched.
    QStringList problems;
    for (const PlanStanding& s : standings)
        if (const QString problem = pricingProblemOf(db, s.plan.entry); !problem.isEmpty())
            problems << problem;
    if (!problems.isEmpty()) {
        error = problems.join(QStringLiteral("; "));
        return 1;
    }
    *output =
        request.json ? statusJson(standings) : statusText(standings, QLocale::system()).toUtf8();
    // Status 3 comes after output is set, so the report is printed as well.
    for (const PlanStanding& s : standings)
        if (s.anyExceeded())
            return 3;
    return 0;
}

int runTariffCommand(const QSqlDatabase& db, const TariffRequest& request,
                     const QStringList& phoneBook, QByteArray* output, QString& error)
{
    const std::optional<PriceList> prices = PriceList::read(db, error);
    if (!prices)
        return 1;
    const EntryPricing* existing = prices->of(request.entry);
    if (request.show) {
        if (existing && !existing->problem.isEmpty()) {
            error = existing->problemText();
            return 1;
        }
        if (!existing || !existing->tariff) {
            error = QStringLiteral("\"%1\" has no tariff").arg(request.entry);
            return 2;
        }
        *output = tariffText(*existing->tariff).toUtf8();
        return 0;
    }
    if (request.clear)
        return setEntryTariff(db, request.entry, std::nullopt, error) ? 0 : 1;
    // An entry already billed by a tariff may be given a new one without the phone-book or log
    // check.
    if (!(existing && existing->prices.tariffed) &&
        !(error = unknownEntryProblem(db, request.entry, phoneBook)).isEmpty())
        return 2;
    // A tariff is a few lines of a plain file: a FIFO or a device would be waited on.
    if (const QFileInfo info(request.file); info.exists() && !info.isFile()) {
        error = QStringLiteral("%1: not a plain file").arg(request.file);
        return 2;
    }
    QFile file(request.file);
    // Reading one byte past 1 << 20 (1,048,576) finds an oversized file without reading all of it.
    constexpr qint64 largest = 1 << 20;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(request.file, file.errorString());
        return 2;
    }
    const QByteArray bytes = file.read(largest + 1);
    if (bytes.size() > largest) {
        error = QStringLiteral("%1: too large for a tariff").arg(request.file);
        return 2;
    }
    QString why;
    const QString text = QString::fromUtf8(bytes);
    const std::optional<Tariff> tariff = parseTariff(text, why, true);
    if (!tariff) {
        error = QStringLiteral("%1: %2").arg(request.file, why);
        return 2;
    }
    // An empty file (or one of comments) would silently put back the cost per hour.
    if (!tariffHasSettings(text)) {
        error = QStringLiteral("%1 sets nothing; to remove the tariff of %2, use --clear")
                    .arg(request.file, request.entry);
        return 2;
    }
    return setEntryTariff(db, phoneBookSpelling(request.entry, phoneBook), tariff, error) ? 0 : 1;
}
