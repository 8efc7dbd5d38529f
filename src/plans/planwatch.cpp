#include "planwatch.h"

#include "entryname.h"
#include "plantext.h"
#include "sqlrun.h"

#include <QSqlError>
#include <QSqlQuery>

PlanWatcher::PlanWatcher(QSqlDatabase db, const Clock& clock, QLocale locale, QObject* parent)
    : QObject(parent)
    , m_db(std::move(db))
    , m_clock(clock)
    , m_locale(std::move(locale))
{}

void PlanWatcher::reload()
{
    m_today = m_clock.now().date();
    m_todayFrom = QDateTime(m_today, QTime(0, 0)).toMSecsSinceEpoch();
    m_todayUntil = QDateTime(m_today.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    m_watched.clear();
    StatementCache statements(m_db);
    for (const Plan& plan : readPlans(m_db)) {
        std::optional<PlanStanding> standing =
            currentStanding(statements, plan, followedDay(plan.entry));
        if (!standing)
            continue;
        Watched w;
        w.logged = std::move(*standing);
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (execWith(q,
                     QStringLiteral("SELECT percent FROM planwarning WHERE entry = ? COLLATE "
                                    "NOCASE AND period_start = ?"),
                     {plan.entry, w.logged.period.start.toString(Qt::ISODate)}))
            while (q.next())
                w.warned.insert(q.value(0).toInt());
        w.bandWarned.resize(plan.bands.size());
        for (std::size_t b = 0; b < plan.bands.size(); ++b)
            if (execWith(
                    q,
                    QStringLiteral("SELECT percent FROM planbandwarning WHERE entry = ? "
                                   "COLLATE NOCASE AND band = ? COLLATE NOCASE AND "
                                   "period_start = ?"),
                    {plan.entry, plan.bands[b].band, w.logged.period.start.toString(Qt::ISODate)}))
                while (q.next())
                    w.bandWarned[b].insert(q.value(0).toInt());
        if (plan.actAt && execWith(q,
                                   QStringLiteral("SELECT 1 FROM planacted WHERE entry = ? "
                                                  "COLLATE NOCASE AND period_start = ?"),
                                   {plan.entry, w.logged.period.start.toString(Qt::ISODate)}))
            w.acted = q.next();
        m_watched.push_back(std::move(w));
    }
    update();
}

const PlanStanding* PlanWatcher::standing(const QString& entry) const
{
    for (const PlanStanding& s : m_shown)
        if (sameEntry(s.plan.entry, entry))
            return &s;
    return nullptr;
}

void PlanWatcher::follow(const LogWrite& write)
{
    Written& newest = m_newestRow[entryKey(write.entry)];
    if (write.inserted || write.id == newest.id)
        newest = {write.id,
                  write.seconds,
                  write.bytes(),
                  write.day,
                  write.charged ? std::optional<qint64>(write.charge) : std::nullopt,
                  write.started,
                  write.tariff,
                  write.perHour,
                  write.bandBytes};
    if (write.reopened) {
        reload(); // anything may differ: the log says what the periods used
        return;
    }
    const int i = indexOf(write.entry);
    if (i < 0 || !m_watched[std::size_t(i)].logged.period.contains(write.day))
        return;
    PlanStanding& logged = m_watched[std::size_t(i)].logged;
    PeriodUsage& used = logged.used;
    used.add(writeUse(write));
    used.uncounted += int(!write.counted) - int(!write.previousCounted);
    if (!logged.plan.bands.empty()) {
        // The row's seconds and bytes by band were written with it: the bands' use as the
        // log now holds it (once a minute, a few sums).
        StatementCache statements(m_db);
        if (std::optional<std::vector<BandUse>> bands =
                queryBandUsage(statements, logged.plan, logged.period))
            used.bands = std::move(*bands);
    }
    update();
}

void PlanWatcher::observe(const SharedState& state)
{
    if (const qint64 now = m_clock.msecsSinceEpoch(); now < m_todayFrom || now >= m_todayUntil)
        reload(); // another day: perhaps another period; then this second's figures
    const bool online = state.Recording == 1;
    const qint64 seconds = online ? state.OnlineSeconds : 0;
    const qint64 bytes = online && state.trafficDown >= 0 && state.trafficUp >= 0
                             ? state.trafficDown + state.trafficUp
                             : 0;
    if (online ? state.OnlineEntry == m_online.entry : m_online.entry.isEmpty()) {
        // The same connection, or still none: only its figures move, every second.
        if (seconds == m_online.seconds && bytes == m_online.bytes)
            return;
        m_online.seconds = seconds;
        m_online.bytes = bytes;
        if (m_livePlan >= 0) {
            refresh(std::size_t(m_livePlan));
            emit changed();
        }
        return;
    }
    const int before = m_livePlan;
    m_online = {online ? state.OnlineEntry : QString(), seconds, bytes};
    m_liveKey = entryKey(m_online.entry);
    m_livePlan = indexOf(m_online.entry);
    // A plan followed in the period of a connection now ended goes on with today's.
    if (before >= 0 && before != m_livePlan &&
        !m_watched[std::size_t(before)].logged.period.contains(m_today)) {
        reload();
        return;
    }
    if (before >= 0)
        refresh(std::size_t(before));
    if (m_livePlan >= 0 && m_livePlan != before)
        refresh(std::size_t(m_livePlan));
    if (before >= 0 || m_livePlan >= 0)
        emit changed();
}

QDate PlanWatcher::followedDay(const QString& entry) const
{
    // The online connection counts toward the period its row began in (its row's day decides,
    // as it decides for the row once written), whatever the clock says now: its plan is
    // followed there until it ends, so that its warnings and limit act in its own period.
    const auto newest = m_newestRow.find(m_liveKey);
    if (!m_online.entry.isEmpty() && sameEntry(entry, m_online.entry) &&
        newest != m_newestRow.end() && newest->second.day.isValid())
        return newest->second.day;
    return m_today;
}

int PlanWatcher::indexOf(const QString& entry) const
{
    if (entry.isEmpty())
        return -1;
    for (std::size_t i = 0; i < m_watched.size(); ++i)
        if (sameEntry(m_watched[i].logged.plan.entry, entry))
            return int(i);
    return -1;
}

void PlanWatcher::liveUse(const BillingPeriod& period, qint64* seconds, qint64* bytes) const
{
    *seconds = *bytes = 0;
    const auto newest = m_newestRow.find(m_liveKey);
    if (m_online.entry.isEmpty() || newest == m_newestRow.end())
        return;
    // A clock set back (or on) does not move a connection into another period: its row's day
    // decides, as it decides for the row's use once written.
    if (newest->second.day.isValid() && !period.contains(newest->second.day))
        return;
    *seconds = std::max<qint64>(0, m_online.seconds - newest->second.seconds);
    *bytes = std::max<qint64>(0, m_online.bytes - newest->second.bytes);
}

qint64 PlanWatcher::liveCharge(qint64 moreSeconds, qint64 moreBytes) const
{
    const auto newest = m_newestRow.find(m_liveKey);
    if ((moreSeconds <= 0 && moreBytes <= 0) || newest == m_newestRow.end() ||
        !newest->second.charge || !newest->second.tariff)
        return 0;
    const Written& w = newest->second;
    // The bytes since the write in the band in force now, as the next write will put them.
    QMap<QString, qint64> bytes = w.bandBytes;
    if (moreBytes > 0)
        bytes[w.tariff->bandNameAt(m_clock.now())] += moreBytes;
    const std::optional<Money> charge =
        connectionCharge(*w.tariff, w.perHour, w.started, w.seconds + moreSeconds, bytes);
    return charge ? charge->units() - *w.charge : 0;
}

void PlanWatcher::liveBandUse(PlanStanding& s, qint64 seconds, qint64 bytes) const
{
    const auto newest = m_newestRow.find(m_liveKey);
    if (s.plan.bands.empty() || (seconds == 0 && bytes == 0) || newest == m_newestRow.end() ||
        !newest->second.tariff)
        return;
    const QString band = newest->second.tariff->bandNameAt(m_clock.now());
    for (std::size_t b = 0; b < s.plan.bands.size() && b < s.used.bands.size(); ++b)
        if (s.plan.bands[b].band.compare(band, Qt::CaseInsensitive) == 0) {
            s.used.bands[b].seconds += seconds;
            s.used.bands[b].bytes += bytes;
        }
}

// One plan's standing anew: its period as logged, and the online connection's use when it
// is the plan's entry.
void PlanWatcher::refresh(std::size_t i)
{
    const Watched& w = m_watched[i];
    PlanStanding& s = m_shown[i];
    s.used = w.logged.used;
    s.today = m_today;
    if (int(i) == m_livePlan) {
        qint64 seconds = 0, bytes = 0;
        liveUse(w.logged.period, &seconds, &bytes);
        s.used.add(Use{seconds, bytes, liveCharge(seconds, bytes)});
        liveBandUse(s, seconds, bytes);
    }
    warnOfReached(i);
    actIfDue(i);
}

void PlanWatcher::update()
{
    m_livePlan = indexOf(m_online.entry);
    m_shown.clear();
    for (const Watched& w : m_watched)
        m_shown.push_back(w.logged);
    for (std::size_t i = 0; i < m_watched.size(); ++i)
        refresh(i);
    emit changed();
}

void PlanWatcher::warnOfReached(std::size_t i)
{
    Watched& w = m_watched[i];
    warnOfReached(i, -1, w.warned);
    for (std::size_t b = 0; b < w.bandWarned.size(); ++b)
        warnOfReached(i, int(b), w.bandWarned[b]);
}

void PlanWatcher::warnOfReached(std::size_t i, int band, QSet<int>& warned)
{
    const PlanStanding& s = m_shown[i];
    // Every per cent reached since the last look is kept as given, and one warning is shown:
    // the highest, so that a plan found already over at the start does not give three warnings
    // that contradict each other.
    int highest = -1;
    for (const int percent : s.plan.warnAt) {
        if (!s.reaches(percent, band))
            break; // nor any higher one
        if (warned.contains(percent))
            continue;
        warned.insert(percent); // once, even when the log cannot keep it
        QSqlQuery q(m_db);
        const QString start = s.period.start.toString(Qt::ISODate);
        const bool kept =
            band < 0
                ? execWith(q,
                           QStringLiteral("INSERT OR IGNORE INTO planwarning (entry, "
                                          "period_start, percent) VALUES (?,?,?)"),
                           {s.plan.entry, start, percent})
                : execWith(q,
                           QStringLiteral("INSERT OR IGNORE INTO planbandwarning (entry, "
                                          "band, period_start, percent) VALUES (?,?,?,?)"),
                           {s.plan.entry, s.plan.bands[std::size_t(band)].band, start, percent});
        if (!kept)
            qWarning("dialtally: the warning given cannot be kept in the log: %s",
                     qUtf8Printable(q.lastError().text()));
        highest = percent;
    }
    if (highest >= 0)
        emit warning(s.plan.entry, highest, warningText(s, m_locale, band));
}

void PlanWatcher::actIfDue(std::size_t i)
{
    Watched& w = m_watched[i];
    const PlanStanding& s = m_shown[i];
    if (w.acted || !s.plan.actAt || !s.reaches(*s.plan.actAt))
        return;
    // A hang-up waits for a connection of the entry to hang up.
    if (s.plan.act.kind == PlanAction::Kind::HangUp && int(i) != m_livePlan)
        return;
    w.acted = true; // once, even when the log cannot keep it
    QSqlQuery q(m_db);
    if (!execWith(q,
                  QStringLiteral("INSERT OR IGNORE INTO planacted (entry, period_start, percent, "
                                 "done) VALUES (?,?,?,?)"),
                  {s.plan.entry, s.period.start.toString(Qt::ISODate), *s.plan.actAt,
                   planActionText(s.plan.act)}))
        qWarning("dialtally: the limit that acted cannot be kept in the log: %s",
                 qUtf8Printable(q.lastError().text()));
    const PlanStanding standing = s; // what acting may change does not reach it
    emit actionDue(standing);
}
