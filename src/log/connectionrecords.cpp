// One unit on purpose: a connection's row, its traffic and start, and the pending file that
// keeps what the log could not take are written together, in one order, so that nothing is
// lost or written twice whichever step fails; split, that order would be spread over files.
#include "connectionrecords.h"

#include "charges.h"
#include "duration.h"
#include "pricebook.h"

#include "storeddate.h"

#include "logdatabase.h"
#include "sqlrun.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>

ConnectionRecords::ConnectionRecords(LogDatabase& log, SharedState& state, const Clock& clock,
                                     QLocale locale, QObject* parent)
    : QObject(parent)
    , m_log(log)
    , m_state(state)
    , m_clock(clock)
    , m_locale(std::move(locale))
    , m_pending(log.path(), PendingStore::defaultStateFolder())
    , m_statements(log.connection())
{
    loadPending();
    if (!m_pendingKept)
        m_pending.reserve(); // room for rows that may have to wait on a disk that fills up
}

// Runs one statement, prepared once for the connection; on failure m_failure is the engine's
// own words, whether preparing (the log locked while its tables are read) or running failed.
// The caller reads the query and finishes it.
QSqlQuery* ConnectionRecords::run(const QString& statement, const QVariantList& values)
{
    QSqlQuery* q = m_statements.run(statement, values);
    if (!q) {
        const QSqlError error = m_statements.lastError();
        m_failure = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    }
    return q;
}

QString ConnectionRecords::logPath() const
{
    return m_log.path();
}

QString ConnectionRecords::timeOfDayFormat(const QLocale& locale)
{
    // Drop the time-zone field ('t', 'tt', 'ttt', 'tttt') outside quoted text, with the
    // brackets some locales put around it, then tidy spaces.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        result.append(c);
    }
    for (const QLatin1String empty : {QLatin1String("()"), QLatin1String("[]")})
        result.remove(empty);
    return result.simplified();
}

void ConnectionRecords::writelog(int mode)
{
    Figures figures;
    figures.entry = m_state.OnlineEntry;
    figures.seconds = m_state.OnlineSeconds;
    figures.down = m_state.trafficDown;
    figures.up = m_state.trafficUp;
    write(sharedStateKey, mode, figures);
}

void ConnectionRecords::write(std::int32_t key, int mode, const Figures& figures)
{
    auto open = m_open.find(key);
    if (mode == Insert) {
        // A connection whose last write never reached the log waits for its turn.
        if (open != m_open.end()) {
            if (open->second.unwritten || open->second.owed)
                m_waiting.append(open->second);
            m_open.erase(open);
        }
        const QDateTime now = m_clock.now();
        if (m_state.LogUser.isEmpty())
            m_state.LogUser = QStringLiteral("Local");
        m_state.LogSpeed = QStringLiteral("0");
        Row row;
        row.waktu = m_locale.toString(now.time(), timeOfDayFormat(m_locale));
        row.usera = m_state.LogUser;
        row.entry = figures.entry;
        row.tanggal = m_locale.toString(now.date(), QLocale::ShortFormat);
        row.speed = m_state.LogSpeed.toLongLong();
        row.started = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
        row.bulan = now.toString(QStringLiteral("MM"));
        row.tahun = now.toString(QStringLiteral("yy"));
        open = m_open.emplace(key, row).first;
    } else if (open == m_open.end()) {
        return; // nothing is being recorded
    }
    Row& row = open->second;
    // The text of the seconds written, at every write: a row's two figures never disagree.
    row.duration = olahwaktu(figures.seconds);
    row.waktua = figures.seconds;
    if (figures.down >= 0 && figures.up >= 0) {
        row.down = figures.down;
        row.up = figures.up;
    }
    row.unwritten = true;
    retryPending();
}

// The second that just went by, whose bytes a poll sees.
QDateTime ConnectionRecords::lastSecond() const
{
    return m_clock.now().addSecs(-1);
}

void ConnectionRecords::sample(std::int32_t key, const Figures& figures)
{
    const auto open = m_open.find(key);
    if (open == m_open.end() || !open->second.tariff || figures.down < 0 || figures.up < 0)
        return;
    Row& row = open->second;
    const qint64 bytes = figures.down + figures.up;
    // The first reading, and a counter that went back (a new interface), count from zero.
    const qint64 more =
        row.sampledBytes >= 0 && bytes >= row.sampledBytes ? bytes - row.sampledBytes : bytes;
    if (more > 0)
        row.bandBytes[row.tariff->bandNameAt(lastSecond())] += more;
    row.sampledBytes = bytes;
}

std::optional<Money> ConnectionRecords::runningCost(std::int32_t key, const Figures& figures) const
{
    const auto open = m_open.find(key);
    if (open == m_open.end() || !open->second.priced)
        return std::nullopt;
    const Row& row = open->second;
    std::optional<Money> charge;
    if (row.tariff)
        charge = connectionCharge(*row.tariff, row.perHour, row.startTime, figures.seconds,
                                  row.bandBytes);
    if (!hasCost(row.prices, charge.has_value()))
        return std::nullopt;
    const qint64 bytes = figures.down >= 0 && figures.up >= 0 ? figures.down + figures.up : 0;
    return cost(row.prices, Use{figures.seconds, bytes, charge ? charge->units() : 0});
}

void ConnectionRecords::close(std::int32_t key)
{
    const auto open = m_open.find(key);
    if (open == m_open.end())
        return;
    if (open->second.unwritten || open->second.owed)
        m_waiting.append(open->second); // kept in the pending file as it was
    m_open.erase(open);
}

bool ConnectionRecords::hasPending() const
{
    for (const Row& row : m_waiting)
        if (row.unwritten)
            return true;
    for (const auto& [key, row] : m_open)
        if (row.unwritten)
            return true;
    return false;
}

bool ConnectionRecords::owesCompanions() const
{
    for (const Row& row : m_waiting)
        if (row.owed)
            return true;
    for (const auto& [key, row] : m_open)
        if (row.owed)
            return true;
    return false;
}

bool ConnectionRecords::retryPending()
{
    // An ended row the log took without some of its companions tries them again once a
    // minute, not at every poll; a connection still online tries them at its next write.
    const qint64 now = m_clock.msecsSinceEpoch();
    const bool companionsDue = m_ending || now >= m_companionsDueAt;
    bool done = true, tried = false;
    for (auto it = m_waiting.begin(); done && it != m_waiting.end();) {
        if (!it->unwritten && !companionsDue) {
            ++it;
            continue;
        }
        tried = true;
        if (!save(*it))
            done = false;
        else if (it->owed)
            ++it;
        else
            it = m_waiting.erase(it);
    }
    for (auto& [key, row] : m_open)
        if (done && row.unwritten) {
            tried = true;
            done = save(row);
        }
    if (companionsDue && tried && owesCompanions())
        m_companionsDueAt = now + companionRetryMs;
    // The pending file holds what waits, rewritten when something was tried, removed when
    // nothing waits any more.
    const bool keep = !done || hasPending() || owesCompanions();
    if (keep ? tried || !m_pendingKept : m_pendingKept)
        keepPending();
    return done;
}

bool ConnectionRecords::finish(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    m_ending = true; // the last chance to keep what waits
    // Waiting is for another program's hold on the log; a full disk or a read-only folder
    // will not change in these seconds.
    m_log.setBusyTimeout(qMin(waitMs, 1000));
    while (!retryPending() && m_problem.contains(QLatin1String("locked")) && !deadline.hasExpired())
        QThread::msleep(50);
    m_log.setBusyTimeout(LogDatabase::busyTimeoutMs);
    return !hasPending();
}

void ConnectionRecords::keepPending()
{
    QList<const Row*> rows;
    for (const Row& row : m_waiting)
        rows.append(&row);
    for (const auto& [key, row] : m_open)
        if (row.unwritten || row.owed)
            rows.append(&row);
    if (rows.isEmpty()) {
        if (m_pending.clear()) {
            m_pendingKept = false;
            m_keptIn.clear();
            m_pending.reserve(); // taken for the rows, perhaps: made again
        }
        return;
    }
    QList<QJsonObject> records;
    for (const Row* row : rows) {
        QJsonObject bands; // the bytes the polls saw in each band, which nothing else knows
        for (auto it = row->bandBytes.cbegin(); it != row->bandBytes.cend(); ++it)
            bands.insert(it.key(), it.value());
        records.append(QJsonObject{
            {QStringLiteral("waktu"), row->waktu},
            {QStringLiteral("usera"), row->usera},
            {QStringLiteral("entry"), row->entry},
            {QStringLiteral("duration"), row->duration},
            {QStringLiteral("tanggal"), row->tanggal},
            {QStringLiteral("bulan"), row->bulan},
            {QStringLiteral("tahun"), row->tahun},
            {QStringLiteral("speed"), row->speed},
            {QStringLiteral("waktua"), row->waktua},
            {QStringLiteral("down"), row->down},
            {QStringLiteral("up"), row->up},
            {QStringLiteral("id"), row->id},
            {QStringLiteral("started"), row->started},
            {QStringLiteral("bands"), bands},
        });
    }
    QString where, error;
    if (m_pending.keep(records, m_ending, &where, error)) {
        if (where != m_keptIn && where != m_pending.primaryPath())
            qWarning("dialtally: the rows waiting for the usage log are kept in %s (%s cannot "
                     "be written)",
                     qUtf8Printable(where), qUtf8Printable(m_pending.primaryPath()));
        m_pendingKept = true;
        m_keptIn = where;
        return;
    }
    m_keptIn.clear();
    qWarning("dialtally: the rows waiting for the usage log cannot be kept: %s",
             qUtf8Printable(error));
}

void ConnectionRecords::loadPending()
{
    QStringList problems;
    const QList<QJsonObject> records = m_pending.load(&problems);
    for (const QString& problem : problems)
        qWarning("dialtally: %s", qUtf8Printable(problem));
    for (const QJsonObject& o : records) {
        Row row;
        row.waktu = o.value(QStringLiteral("waktu")).toString();
        row.usera = o.value(QStringLiteral("usera")).toString();
        row.entry = o.value(QStringLiteral("entry")).toString();
        row.duration = olahwaktu(o.value(QStringLiteral("waktua")).toInteger());
        row.tanggal = o.value(QStringLiteral("tanggal")).toString();
        row.bulan = o.value(QStringLiteral("bulan")).toString();
        row.tahun = o.value(QStringLiteral("tahun")).toString();
        row.speed = o.value(QStringLiteral("speed")).toInteger();
        row.waktua = o.value(QStringLiteral("waktua")).toInteger();
        row.down = o.value(QStringLiteral("down")).toInteger(-1);
        row.up = o.value(QStringLiteral("up")).toInteger(-1);
        row.id = o.value(QStringLiteral("id")).toInteger(-1);
        row.started = o.value(QStringLiteral("started")).toString();
        const QJsonObject bands = o.value(QStringLiteral("bands")).toObject();
        for (auto it = bands.constBegin(); it != bands.constEnd(); ++it)
            row.bandBytes.insert(it.key(), it.value().toInteger());
        row.restored = true;
        // The same row kept in both places (the second place, then beside the log again):
        // the one with more seconds, once.
        const auto same = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Row& r) {
            return r.entry == row.entry && r.tanggal == row.tanggal && r.waktu == row.waktu &&
                   r.started == row.started;
        });
        if (same == m_waiting.end())
            m_waiting.append(row);
        else if (row.waktua > same->waktua)
            *same = row;
    }
    m_pendingKept = !records.isEmpty();
    if (m_pendingKept)
        m_keptIn = m_pending.primaryPath();
}

// Writes the row as it stands: the rewrite of its own row when that is still in the log,
// else a new row with the connection's full time. Then its companions (start, traffic,
// charge, bands), each on its own: one the log refuses is said and written again at the
// row's next save, and never holds back or takes back the row's seconds.
bool ConnectionRecords::save(Row& row)
{
    QString why;
    bool reopened = false;
    if (!m_log.ensureCurrent(why, &reopened)) {
        setProblem(why);
        return false;
    }
    if (reopened)
        m_statements.clear(); // prepared on the connection before it was opened again
    QSqlDatabase db = m_log.connection();
    if (!db.transaction()) {
        setProblem(db.lastError().databaseText());
        return false;
    }
    const qint64 idBefore = row.id;
    bool inserted = false;
    if (!writeRow(row, &inserted) || !keptAsWritten(row)) {
        setProblem(m_failure);
        db.rollback();
        row.id = idBefore; // an insert that was rolled back left no row
        return false;
    }
    if (inserted)
        row.startInLog = false;
    const QString refused = writeCompanions(row);
    if (!db.commit()) {
        setProblem(db.lastError().databaseText());
        db.rollback();
        row.id = idBefore;
        return false;
    }
    m_log.noteOwnWrite();
    row.owed = !refused.isEmpty();
    announce(row, inserted, reopened);
    setCompanionProblem(row, refused);
    return true;
}

// The row itself, inside the save's transaction.
bool ConnectionRecords::writeRow(Row& row, bool* inserted)
{
    if (row.id >= 0) {
        QSqlQuery* q = run(QStringLiteral("UPDATE log SET duration=?,waktua=? "
                                          "where id=? AND Entry=? AND tanggal=? AND waktu=?"),
                           {row.duration, row.waktua, row.id, row.entry, row.tanggal, row.waktu});
        if (!q)
            return false;
        const bool updated = q->numRowsAffected() > 0;
        q->finish();
        if (updated)
            return true;
        // The row is gone, or the log was replaced by another copy: write it again.
    }
    // A row kept in the pending file may have reached the log after all (the program ended
    // between writing it and forgetting it): it is brought up to date, never written twice.
    if (row.restored) {
        bool found = false;
        if (!findRestoredRow(row, &found))
            return false;
        row.restored = false;
        if (found)
            return writeRow(row, inserted);
    }
    *inserted = true;
    return insertRow(row);
}

// Each companion in a savepoint of its own: what the log refuses of one is taken back alone.
// The first refusal, with its reason; empty when the log took them all.
QString ConnectionRecords::writeCompanions(Row& row)
{
    QString refused;
    const auto companion = [&](const QString& what, auto step) -> bool {
        QSqlQuery* begin = run(QStringLiteral("SAVEPOINT companion"), {});
        if (begin)
            begin->finish();
        const bool ok = begin && (this->*step)(row);
        const QString why = m_failure;
        if (begin && !ok)
            if (QSqlQuery* back = run(QStringLiteral("ROLLBACK TO companion"), {}))
                back->finish();
        if (begin)
            if (QSqlQuery* end = run(QStringLiteral("RELEASE companion"), {}))
                end->finish();
        if (!ok && refused.isEmpty())
            refused = what + QStringLiteral(": ") + why;
        return ok;
    };
    if (!row.startInLog)
        companion(QStringLiteral("start"), &ConnectionRecords::writeStart);
    companion(QStringLiteral("traffic"), &ConnectionRecords::writeTraffic);
    // The bands and the charge follow the tariff in force: neither when it cannot be read.
    const bool hadBands = row.tariff.has_value();
    if (!companion(QStringLiteral("charge"), &ConnectionRecords::readTariff))
        return refused;
    if (row.tariff || hadBands)
        companion(QStringLiteral("time and bytes by band"), &ConnectionRecords::writeBands);
    if (row.tariff)
        companion(QStringLiteral("charge"), &ConnectionRecords::writeCharge);
    return refused;
}

bool ConnectionRecords::writeStart(Row& row)
{
    if (!row.started.isEmpty()) {
        QSqlQuery* q =
            run(QStringLiteral("INSERT OR REPLACE INTO rowstart (id, started) VALUES (?,?)"),
                {row.id, row.started});
        if (!q)
            return false;
        q->finish();
    }
    row.startInLog = true;
    return true;
}

// The entry's tariff and cost per hour as the log holds them now (another copy may have set
// or removed the tariff since the last write).
bool ConnectionRecords::readTariff(Row& row)
{
    const std::optional<PriceList> list = PriceList::read(m_log.connection(), m_failure);
    if (!list)
        return false;
    row.charge.reset();
    row.tariff.reset();
    const EntryPricing* pricing = list->of(row.entry);
    row.prices = pricing ? pricing->prices : EntryPrices{};
    row.priced = true;
    // Without a tariff, priced by the hour; a tariff that cannot be read is said where the
    // rows are listed, and the row waits for it to be set again.
    if (!pricing || !pricing->tariff)
        return true;
    row.tariff = pricing->tariff;
    row.perHour = pricing->prices.perHour;
    row.basis = pricing->basis();
    row.startTime = rowStartTime(row.started, row.tanggal, row.waktu, row.bulan, row.tahun);
    settleBandBytes(row);
    return true;
}

bool ConnectionRecords::writeCharge(Row& row)
{
    const std::optional<Money> charge =
        connectionCharge(*row.tariff, row.perHour, row.startTime, row.waktua, row.bandBytes);
    if (!charge) {
        m_failure = QStringLiteral("a connection of %1 s cannot be priced").arg(row.waktua);
        return false;
    }
    // What the row was charged until now, as the log holds it: the tariff may have been set
    // (and the row charged) by another copy since this one last wrote it.
    QSqlQuery* before = run(QStringLiteral("SELECT charge FROM rowcharge WHERE id = ?"), {row.id});
    if (!before)
        return false;
    row.inLogCharge = before->next() ? before->value(0).toLongLong() : 0;
    before->finish();
    // With the bytes by band it was computed for, as written beside the row just before.
    QSqlQuery* w =
        run(QStringLiteral("INSERT OR REPLACE INTO rowcharge (id, seconds, charge, basis, bytes) "
                           "VALUES (?, ?, ?, ?, (SELECT SUM(bytes) FROM rowband WHERE id = ?))"),
            {row.id, row.waktua, charge->units(), row.basis, row.id});
    if (!w)
        return false;
    w->finish();
    row.charge = charge->units();
    return true;
}

// The bytes no poll saw (the program started meanwhile) go to this moment's band, so that the
// bands' bytes add up to the row's.
void ConnectionRecords::settleBandBytes(Row& row)
{
    if (row.down >= 0 && row.up >= 0) {
        qint64 seen = 0;
        for (const qint64 bytes : std::as_const(row.bandBytes))
            seen += bytes;
        const qint64 unseen = row.down + row.up - seen;
        if (unseen != 0)
            row.bandBytes[row.tariff->bandNameAt(lastSecond())] += unseen;
        row.sampledBytes = row.down + row.up; // the polls go on from what is counted
    }
}

// The row's seconds and bytes by band, written anew: the seconds from its start, the bytes as
// the polls saw them (settled by settleBandBytes). A tariff removed while the connection is
// online takes the bands with it: kept in part, they would no longer add up to the row.
bool ConnectionRecords::writeBands(Row& row)
{
    QSqlQuery* q = run(QStringLiteral("DELETE FROM rowband WHERE id = ?"), {row.id});
    if (!q)
        return false;
    q->finish();
    if (!row.tariff) {
        row.bandBytes.clear();
        return true;
    }
    QMap<QString, qint64> seconds = secondsByBand(*row.tariff, row.startTime, row.waktua);
    for (auto it = row.bandBytes.cbegin(); it != row.bandBytes.cend(); ++it)
        seconds.insert(it.key(), seconds.value(it.key())); // every band with bytes is listed
    for (auto it = seconds.cbegin(); it != seconds.cend(); ++it) {
        q = run(
            QStringLiteral("INSERT INTO rowband (id, band, seconds, bytes) VALUES (?, ?, ?, ?)"),
            {row.id, it.key().isNull() ? Tariff::noBand() : it.key(), it.value(),
             row.bandBytes.value(it.key())});
        if (!q)
            return false;
        q->finish();
    }
    return true;
}

bool ConnectionRecords::writeTraffic(Row& row)
{
    if (row.down < 0 || row.up < 0)
        return true;
    // Replacing: a row another program left under this id belongs to a deleted row.
    QSqlQuery* q = run(QStringLiteral("INSERT OR REPLACE INTO traffic (id, rx, tx) VALUES (?,?,?)"),
                       {row.id, row.down, row.up});
    if (q)
        q->finish();
    return q;
}

void ConnectionRecords::announce(Row& row, bool inserted, bool reopened)
{
    LogWrite write;
    write.id = row.id;
    write.inserted = inserted;
    write.reopened = reopened;
    write.entry = row.entry;
    write.bulan = row.bulan;
    write.tahun = row.tahun;
    write.previousSeconds = inserted ? 0 : row.inLog;
    write.seconds = row.waktua;
    write.previousDown = inserted ? 0 : row.inLogDown;
    write.previousUp = inserted ? 0 : row.inLogUp;
    write.counted = row.down >= 0 && row.up >= 0;
    write.down = write.counted ? row.down : 0;
    write.up = write.counted ? row.up : 0;
    write.previousCounted = inserted || row.inLogCounted;
    write.day =
        QDate::fromString(rowIsoDate(row.started, row.tanggal, row.bulan, row.tahun), Qt::ISODate);
    write.charged = row.charge.has_value();
    write.charge = row.charge.value_or(0);
    write.previousCharge = inserted ? 0 : row.inLogCharge;
    if (write.charged) {
        write.started = row.startTime;
        write.tariff = row.tariff;
        write.perHour = row.perHour;
        write.bandBytes = row.bandBytes;
    }
    row.inLogCharge = write.charge;
    row.inLog = row.waktua;
    row.inLogDown = write.down;
    row.inLogUp = write.up;
    row.inLogCounted = write.counted;
    row.unwritten = false;
    setProblem({});
    emit written(write);
}

bool ConnectionRecords::findRestoredRow(Row& row, bool* found)
{
    QSqlQuery* q = run(QStringLiteral("SELECT id FROM log WHERE Entry=? AND tanggal=? AND waktu=? "
                                      "AND Usera=? ORDER BY id DESC LIMIT 1"),
                       {row.entry, row.tanggal, row.waktu, row.usera});
    if (!q)
        return false;
    *found = q->next();
    if (*found)
        row.id = q->value(0).toLongLong();
    q->finish();
    return true;
}

bool ConnectionRecords::keptAsWritten(const Row& row)
{
    QSqlQuery* q = run(QStringLiteral("SELECT waktua, duration, Entry, tanggal, waktu FROM log "
                                      "WHERE id=?"),
                       {row.id});
    if (!q)
        return false;
    const bool found = q->next();
    const bool same = found && q->value(0).toLongLong() == row.waktua &&
                      q->value(1).toString() == row.duration &&
                      q->value(2).toString() == row.entry &&
                      q->value(3).toString() == row.tanggal && q->value(4).toString() == row.waktu;
    const qint64 kept = found ? q->value(0).toLongLong() : 0;
    q->finish();
    if (!same)
        m_failure = (found ? QStringLiteral("the log keeps %1 s of a row written with %2 s "
                                            "(a trigger or another program changes it)")
                                 .arg(kept)
                                 .arg(row.waktua)
                           : QStringLiteral("a row written is not in the log afterwards "
                                            "(a trigger or another program removes it)"));
    return same;
}

bool ConnectionRecords::insertRow(Row& row)
{
    QSqlQuery* q =
        run(QStringLiteral(
                "insert into log (waktu,Usera,Entry,Duration,tanggal,speed,bulan,tahun,waktua) "
                "VALUES(?,?,?,?,?,?,?,?,?)"),
            {row.waktu, row.usera, row.entry, row.duration, row.tanggal, row.speed, row.bulan,
             row.tahun, row.waktua});
    if (!q)
        return false;
    row.id = q->lastInsertId().toLongLong();
    q->finish();
    return true;
}

void ConnectionRecords::setProblem(const QString& problem)
{
    if (problem == m_problem)
        return;
    const QString before = this->problem();
    if (!problem.isEmpty())
        qWarning("dialtally: the usage log cannot be written: %s", qUtf8Printable(problem));
    else if (m_companionProblem.isEmpty())
        qWarning("dialtally: the usage log is written again");
    m_problem = problem;
    if (this->problem() != before)
        emit problemChanged(this->problem());
}

void ConnectionRecords::setCompanionProblem(const Row& row, const QString& refused)
{
    QString problem;
    if (!refused.isEmpty())
        problem =
            QStringLiteral("the row of %1 is written, but not its %2").arg(row.entry, refused);
    else if (owesCompanions())
        return; // another row's refusal still stands
    if (problem == m_companionProblem)
        return;
    const QString before = this->problem();
    if (!problem.isEmpty())
        qWarning("dialtally: the usage log cannot be written in full: %s", qUtf8Printable(problem));
    else
        qWarning("dialtally: the usage log is written in full again");
    m_companionProblem = problem;
    if (this->problem() != before)
        emit problemChanged(this->problem());
}

QList<qint64> ConnectionRecords::rowsBeingWritten() const
{
    QList<qint64> ids;
    for (const auto& [key, row] : m_open)
        if (row.id >= 0)
            ids << row.id;
    for (const Row& row : m_waiting)
        if (row.id >= 0)
            ids << row.id;
    return ids;
}
