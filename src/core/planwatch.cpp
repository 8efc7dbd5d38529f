#include "planwatch.h"

#include "plantext.h"
#include "sqlrun.h"

#include <QSqlError>
#include <QSqlQuery>

// Keeps each plan's standing for its current period and signals when it changes or crosses a
// warning percent. reload rebuilds the logged use of every plan from the database. follow adds the
// change of each log write, and observe tracks the live connection from the shared state. update
// merges both into m_shown, which runs index for index with m_watched, then raises each newly
// reached percent once per period and records it in the planwarning table. Pointers from find
// point into m_watched and pointers from standing into m_shown; reload and update rebuild those
// vectors.
PlanWatcher::PlanWatcher(QSqlDatabase db, const Clock& clock, QLocale locale, QObject* parent)
    : QObject(parent)
    , m_db(std::move(db))
    , m_clock(clock)
    , m_locale(std::move(locale))
{}

void PlanWatcher::reload()
{
    m_today = m_clock.now().date();
    m_watched.clear();
    // Plans with no current standing are skipped, so m_watched holds only plans that have a period
    // today.
    for (const Plan& plan : readPlans(m_db)) {
        std::optional<PlanStanding> standing = currentStanding(m_db, plan, m_today);
        if (!standing)
            continue;
        Watched w;
        w.logged = std::move(*standing);
        w.perHour = entryPricePerHour(m_db, plan.entry);
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        // Percents already warned in this period are loaded from the table; a failed query leaves
        // the set empty for this plan.
        if (execWith(q,
                     QStringLiteral("SELECT percent FROM planwarning WHERE entry = ? COLLATE "
                                    "NOCASE AND period_start = ?"),
                     {plan.entry, w.logged.period.start.toString(Qt::ISODate)}))
            while (q.next())
                w.warned.insert(q.value(0).toInt());
        m_watched.push_back(std::move(w));
    }
    // update rebuilds m_shown from the fresh m_watched, keeping the two the same length.
    update();
}

PlanWatcher::Watched* PlanWatcher::find(const QString& entry)
{
    for (Watched& w : m_watched)
        if (w.logged.plan.entry.compare(entry, Qt::CaseInsensitive) == 0)
            return &w;
    return nullptr;
}

const PlanStanding* PlanWatcher::standing(const QString& entry) const
{
    for (const PlanStanding& s : m_shown)
        if (s.plan.entry.compare(entry, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

void PlanWatcher::follow(const LogWrite& write)
{
    // Every write is remembered by row id, whatever its entry, so liveUse can later subtract the
    // row's last written counters.
    Written& row = m_written[write.id];
    row.seconds = write.seconds;
    row.bytes = write.bytes;
    if (write.inserted)
        m_newestRow[write.entry.toLower()] = write.id;
    if (write.reopened) {
        reload(); // anything may differ: the log says what the periods used
        return;
    }
    Watched* w = find(write.entry);
    if (!w || !w->logged.period.contains(write.day))
        return;
    // Only the change since the row's previous write is added: a row going from 120 s to 180 s
    // adds 60 s.
    w->logged.used.add(write.seconds - write.previousSeconds, write.bytes - write.previousBytes,
                       w->perHour, w->logged.plan.perMegabyte);
    update();
}

void PlanWatcher::observe(const SharedState& state)
{
    // A changed date reloads, and reload runs update itself.
    if (m_clock.now().date() != m_today) {
        reload(); // a new day: perhaps a new period
        return;
    }
    Online now;
    if (state.Recording == 1) {
        now.entry = state.OnlineEntry;
        now.seconds = state.OnlineSeconds;
        // Traffic is counted only when both counters are known (non-negative); otherwise bytes
        // keep their default.
        if (state.TrafficDown >= 0 && state.TrafficUp >= 0)
            now.bytes = state.TrafficDown + state.TrafficUp;
    }
    if (now == m_online)
        return;
    // Only a plan of the entry online before or now changes.
    const bool planned = find(now.entry) || find(m_online.entry);
    m_online = now;
    if (planned)
        update();
}

// What the online connection used since its row's last write.
void PlanWatcher::liveUse(qint64* seconds, qint64* bytes) const
{
    *seconds = *bytes = 0;
    const auto newest = m_newestRow.find(m_online.entry.toLower());
    // Nothing is live when no entry is online or no row of it has been inserted yet.
    if (m_online.entry.isEmpty() || newest == m_newestRow.end())
        return;
    const auto row = m_written.find(newest->second);
    if (row == m_written.end())
        return;
    *seconds = std::max<qint64>(0, m_online.seconds - row->second.seconds);
    *bytes = std::max<qint64>(0, m_online.bytes - row->second.bytes);
}

void PlanWatcher::update()
{
    qint64 liveSeconds = 0, liveBytes = 0;
    liveUse(&liveSeconds, &liveBytes);
    m_shown.clear();
    for (const Watched& w : m_watched) {
        PlanStanding s = w.logged;
        s.today = m_today;
        // The live part goes only to plans of the online entry, compared without regard to case.
        if (!m_online.entry.isEmpty() &&
            s.plan.entry.compare(m_online.entry, Qt::CaseInsensitive) == 0)
            s.used.add(liveSeconds, liveBytes, w.perHour, s.plan.perMegabyte);
        m_shown.push_back(std::move(s));
    }
    warnOfReached();
    emit changed();
}

void PlanWatcher::warnOfReached()
{
    for (std::size_t i = 0; i < m_watched.size(); ++i) {
        Watched& w = m_watched[i];
        const PlanStanding& s = m_shown[i];
        for (const int percent : s.reached()) {
            // A percent warned earlier in this period, from the table or from this run, is
            // skipped.
            if (w.warned.contains(percent))
                continue;
            w.warned.insert(percent); // once, even when the log cannot keep it
            QSqlQuery q(m_db);
            if (!execWith(q,
                          QStringLiteral("INSERT OR IGNORE INTO planwarning (entry, period_start, "
                                         "percent) VALUES (?,?,?)"),
                          {s.plan.entry, s.period.start.toString(Qt::ISODate), percent}))
                qWarning("dialtally: the warning given cannot be kept in the log: %s",
                         qUtf8Printable(q.lastError().text()));
            // The warning is emitted whether or not the log kept it.
            emit warning(s.plan.entry, percent, warningText(s, percent, m_locale));
        }
    }
}
