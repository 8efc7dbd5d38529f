// Over 400 lines, to be split (schema and roles, sending, repair): the server's SQL, its
// roles and guards, sending and repairing share one connection and its statements.
#include "sharedlog.h"

#include "charges.h"
#include "sqlrun.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <span>

namespace {

// Marks a database as this program's shared log, and says in which format: 2 keeps one
// price per entry, marks rows changed on the server, and (on PostgreSQL) lets a machine's
// role add and extend its own rows only.
constexpr const char* formatTable = "dialtally_shared";
constexpr const char* format = "2";

struct ServerTable {
    const char* name;
    const char* columns; // the id's type stands as %1
};

// The machine's rows and what they carry, each row unique by where it came from; the
// prices and plans every machine shares.
const ServerTable serverTables[] = {
    {"log", "(id %1 PRIMARY KEY, machine TEXT NOT NULL, local_log TEXT NOT NULL,"
            " local_id BIGINT NOT NULL, waktu TEXT, usera TEXT, entry TEXT, duration TEXT,"
            " tanggal TEXT, speed INTEGER, bulan TEXT, tahun TEXT, waktua BIGINT,"
            " revision BIGINT NOT NULL, altered INTEGER NOT NULL DEFAULT 0,"
            " UNIQUE (machine, local_log, local_id))"},
    {"traffic", "(id BIGINT PRIMARY KEY REFERENCES log (id) ON DELETE CASCADE, rx BIGINT,"
                " tx BIGINT)"},
    {"rowstart", "(id BIGINT PRIMARY KEY REFERENCES log (id) ON DELETE CASCADE,"
                 " started TEXT NOT NULL)"},
    {"harga", "(entry TEXT PRIMARY KEY, harga DOUBLE PRECISION)"},
    // The ids of rows erased, for the copies on every machine; and the count of revisions.
    {"erasedrows", "(id BIGINT PRIMARY KEY, revision BIGINT NOT NULL)"},
    {"logrevision", "(value BIGINT NOT NULL)"},
    {"plan", "(entry TEXT PRIMARY KEY, billing_day INTEGER NOT NULL, per_mb BIGINT,"
             " allowed_seconds BIGINT, allowed_bytes BIGINT, allowed_money BIGINT,"
             " warn_at TEXT NOT NULL)"},
};

// A machine's bands kept beside its rows (rowband) may only grow, as its seconds and bytes: a
// machine's role adds and extends the bands of its own rows and changes nothing else; a change
// by anyone else to a row a machine records is kept in the history and marks the row (the
// function, dialtally_rowband_guard, is among guardFunctions).
const char* const rowbandGuard[] = {
    "CREATE TRIGGER dialtally_guard BEFORE INSERT OR UPDATE OR DELETE ON rowband"
    " FOR EACH ROW EXECUTE PROCEDURE dialtally_rowband_guard()",
    "ALTER TABLE rowband ENABLE ROW LEVEL SECURITY",
    "CREATE POLICY dialtally_read ON rowband FOR SELECT"
    " USING (EXISTS (SELECT 1 FROM log WHERE log.id = rowband.id))",
    "CREATE POLICY dialtally_add ON rowband FOR INSERT WITH CHECK (EXISTS (SELECT 1 FROM log"
    " WHERE log.id = rowband.id AND log.machine = (SELECT dialtally_own_machine())))",
    "CREATE POLICY dialtally_extend ON rowband FOR UPDATE USING (EXISTS (SELECT 1 FROM log"
    " WHERE log.id = rowband.id AND log.machine = (SELECT dialtally_own_machine())))",
};

// Tables added to the shared log after the others: made with a new log, and added to one made
// before them when its owner runs --init-log again (until then a machine does without them).
struct LaterTable {
    const char* name;
    const char* columns;
    const char* index;                   // or null
    const char* machineRights;           // what a machine's role may do with it
    std::span<const char* const> guards; // on PostgreSQL
};
const LaterTable laterTables[] = {
    // The entries billed by a tariff, its text as --tariff reads it.
    {"tariff",
     "(entry TEXT PRIMARY KEY, body TEXT NOT NULL)",
     "CREATE UNIQUE INDEX tariff_entry ON tariff (lower(entry))",
     "SELECT",
     {}},
    // Each row's seconds and bytes by band of its entry's tariff, as its machine recorded them.
    {"rowband",
     "(id BIGINT NOT NULL REFERENCES log (id) ON DELETE CASCADE, band TEXT NOT NULL,"
     " seconds BIGINT NOT NULL, bytes BIGINT NOT NULL, PRIMARY KEY (id, band))",
     nullptr, "SELECT, INSERT, UPDATE (seconds, bytes)", rowbandGuard},
    // The plans' allowances by band (a night allowance), the owner's like the plans.
    {"planband",
     "(entry TEXT NOT NULL, band TEXT NOT NULL, allowed_seconds BIGINT, allowed_bytes BIGINT,"
     " main_counts_all INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (entry, band))",
     "CREATE UNIQUE INDEX planband_entry ON planband (lower(entry), lower(band))",
     "SELECT",
     {}},
};

// Indexes, and the count of revisions from zero.
const char* const serverSetup[] = {
    "CREATE INDEX log_usage ON log (tahun, bulan, entry, usera, waktua)",
    "CREATE INDEX log_machine ON log (machine, tahun, bulan)",
    "CREATE UNIQUE INDEX log_revision ON log (revision)",
    "CREATE INDEX erasedrows_revision ON erasedrows (revision)",
    // one price per entry, whatever the case of its letters, as in a machine's own log
    "CREATE UNIQUE INDEX harga_entry ON harga (lower(entry))",
    "INSERT INTO logrevision (value) VALUES (0)",
};

// What a machine's role may send, the same for every machine: a connection of at most 31
// days, and at most a petabyte each way, none of it below zero, its duration text that of its
// seconds. What lies outside is refused and kept in the history, never taken.
constexpr const char* mostSeconds = "2678400";
constexpr const char* mostBytes = "1000000000000000";

// The guards' functions, running as the tables' owner: made with the log, and made again by
// each --init-log (CREATE OR REPLACE), so that a log made by an older version gets the checks
// of this one. %S stands for the schema the tables are in, %T and %B for the bounds above.
const char* const guardFunctions[] = {
    "CREATE OR REPLACE FUNCTION dialtally_duration(s BIGINT) RETURNS TEXT LANGUAGE sql IMMUTABLE"
    " AS $$ SELECT (s / 3600) || ':' || (s / 60 % 60) || ':' || (s % 60) $$",
    R"(CREATE OR REPLACE FUNCTION dialtally_log_guard() RETURNS trigger LANGUAGE plpgsql
 SECURITY DEFINER SET search_path = %S, pg_temp AS $$
DECLARE
  own TEXT := (SELECT machine FROM dialtally_machines WHERE role = session_user);
  recorder TEXT;
  kept_id BIGINT;
  kept_seconds BIGINT;
BEGIN
  IF TG_OP = 'DELETE' THEN
    INSERT INTO loghistory (row_id, machine, local_log, local_id, what, old_seconds)
      VALUES (OLD.id, OLD.machine, OLD.local_log, OLD.local_id, 'erased', OLD.waktua);
    RETURN OLD;
  END IF;
  IF own IS NOT NULL THEN
    IF NEW.machine IS DISTINCT FROM own THEN
      RAISE EXCEPTION 'the role % records the machine "%" only, not "%"',
        session_user, own, NEW.machine;
    END IF;
    -- No connection has seconds below zero or beyond the bound, nor another duration text.
    IF NEW.waktua IS NULL OR NEW.waktua < 0 OR NEW.waktua > %T
       OR NEW.duration IS DISTINCT FROM dialtally_duration(NEW.waktua) THEN
      IF TG_OP = 'UPDATE' THEN
        kept_id := OLD.id;
        kept_seconds := OLD.waktua;
      ELSE -- the row it would have rewritten, where there is one
        SELECT id, waktua INTO kept_id, kept_seconds FROM log
          WHERE machine = NEW.machine AND local_log = NEW.local_log AND local_id = NEW.local_id;
      END IF;
      INSERT INTO loghistory (row_id, machine, local_log, local_id, what, old_seconds,
                              new_seconds)
        VALUES (COALESCE(kept_id, NEW.id), NEW.machine, NEW.local_log, NEW.local_id,
                'refused', kept_seconds, NEW.waktua);
      IF TG_OP = 'INSERT' THEN
        RETURN NULL;
      END IF;
      RETURN OLD;
    END IF;
    IF TG_OP = 'INSERT' THEN
      NEW.altered := 0;
    ELSIF (NEW.machine, NEW.local_log, NEW.local_id, NEW.waktu, NEW.usera, NEW.entry,
           NEW.tanggal, NEW.bulan, NEW.tahun, NEW.speed)
          IS DISTINCT FROM (OLD.machine, OLD.local_log, OLD.local_id, OLD.waktu, OLD.usera,
                            OLD.entry, OLD.tanggal, OLD.bulan, OLD.tahun, OLD.speed)
          OR NEW.waktua < OLD.waktua THEN
      INSERT INTO loghistory (row_id, machine, local_log, local_id, what, old_seconds,
                              new_seconds)
        VALUES (OLD.id, OLD.machine, OLD.local_log, OLD.local_id, 'refused', OLD.waktua,
                NEW.waktua);
      NEW := OLD;
    ELSE
      NEW.altered := OLD.altered;
    END IF;
  ELSE
    recorder := (SELECT role FROM dialtally_machines WHERE machine = NEW.machine);
    IF TG_OP = 'INSERT' AND recorder IS NOT NULL THEN
      NEW.altered := 1;
      INSERT INTO loghistory (row_id, machine, local_log, local_id, what, new_seconds)
        VALUES (NEW.id, NEW.machine, NEW.local_log, NEW.local_id, 'added', NEW.waktua);
    ELSIF TG_OP = 'UPDATE'
          AND (NEW.machine, NEW.local_log, NEW.local_id, NEW.waktu, NEW.usera, NEW.entry,
               NEW.duration, NEW.tanggal, NEW.speed, NEW.bulan, NEW.tahun, NEW.waktua)
          IS DISTINCT FROM (OLD.machine, OLD.local_log, OLD.local_id, OLD.waktu, OLD.usera,
                            OLD.entry, OLD.duration, OLD.tanggal, OLD.speed, OLD.bulan,
                            OLD.tahun, OLD.waktua)
          AND NOT (recorder IS NULL AND NEW.waktua >= OLD.waktua
                   AND (NEW.machine, NEW.local_log, NEW.local_id, NEW.waktu, NEW.entry,
                        NEW.tanggal)
                   IS NOT DISTINCT FROM (OLD.machine, OLD.local_log, OLD.local_id, OLD.waktu,
                                         OLD.entry, OLD.tanggal)) THEN
      -- (a machine without a role of its own recording as the owner only lets rows grow)
      NEW.altered := 1;
      INSERT INTO loghistory (row_id, machine, local_log, local_id, what, old_seconds,
                              new_seconds)
        VALUES (OLD.id, OLD.machine, OLD.local_log, OLD.local_id, 'changed', OLD.waktua,
                NEW.waktua);
    END IF;
  END IF;
  UPDATE logrevision SET value = value + 1 RETURNING value INTO NEW.revision;
  RETURN NEW;
END $$)",
    R"(CREATE OR REPLACE FUNCTION dialtally_traffic_guard() RETURNS trigger LANGUAGE plpgsql
 SECURITY DEFINER SET search_path = %S, pg_temp AS $$
DECLARE
  own TEXT := (SELECT machine FROM dialtally_machines WHERE role = session_user);
BEGIN
  IF TG_OP = 'DELETE' THEN
    INSERT INTO loghistory (row_id, what, old_rx, old_tx)
      VALUES (OLD.id, 'traffic erased', OLD.rx, OLD.tx);
    RETURN OLD;
  END IF;
  IF own IS NOT NULL THEN
    IF NEW.rx IS NULL OR NEW.tx IS NULL OR NEW.rx < 0 OR NEW.tx < 0 OR NEW.rx > %B
       OR NEW.tx > %B OR (TG_OP = 'UPDATE' AND (NEW.id <> OLD.id OR NEW.rx < OLD.rx
                                                OR NEW.tx < OLD.tx)) THEN
      INSERT INTO loghistory (row_id, what, old_rx, new_rx, old_tx, new_tx)
        VALUES (CASE WHEN TG_OP = 'UPDATE' THEN OLD.id ELSE NEW.id END, 'refused',
                CASE WHEN TG_OP = 'UPDATE' THEN OLD.rx END, NEW.rx,
                CASE WHEN TG_OP = 'UPDATE' THEN OLD.tx END, NEW.tx);
      IF TG_OP = 'INSERT' THEN
        RETURN NULL;
      END IF;
      RETURN OLD;
    END IF;
    RETURN NEW;
  END IF;
  IF (TG_OP = 'UPDATE' AND (NEW.id <> OLD.id OR NEW.rx < OLD.rx OR NEW.tx < OLD.tx
                            OR NEW.rx IS NULL OR NEW.tx IS NULL))
     OR ((NEW.rx, NEW.tx) IS DISTINCT FROM (OLD.rx, OLD.tx)
         AND EXISTS (SELECT 1 FROM log l JOIN dialtally_machines m ON m.machine = l.machine
                     WHERE l.id = NEW.id)) THEN
    INSERT INTO loghistory (row_id, what, old_rx, new_rx, old_tx, new_tx)
      VALUES (NEW.id, 'changed',
              CASE WHEN TG_OP = 'UPDATE' THEN OLD.rx END, NEW.rx,
              CASE WHEN TG_OP = 'UPDATE' THEN OLD.tx END, NEW.tx);
    UPDATE log SET altered = 1 WHERE id = NEW.id;
  END IF;
  RETURN NEW;
END $$)",
    R"(CREATE OR REPLACE FUNCTION dialtally_rowband_guard() RETURNS trigger LANGUAGE plpgsql
 SECURITY DEFINER SET search_path = %S, pg_temp AS $$
DECLARE
  own TEXT := (SELECT machine FROM dialtally_machines WHERE role = session_user);
BEGIN
  IF TG_OP = 'DELETE' THEN
    RETURN OLD;
  END IF;
  IF own IS NOT NULL THEN
    IF NEW.seconds < 0 OR NEW.seconds > %T OR NEW.bytes < 0 OR NEW.bytes > %B
       OR (TG_OP = 'UPDATE' AND (NEW.id <> OLD.id OR NEW.band IS DISTINCT FROM OLD.band
                                 OR NEW.seconds < OLD.seconds OR NEW.bytes < OLD.bytes)) THEN
      INSERT INTO loghistory (row_id, what, old_seconds, new_seconds, old_rx, new_rx)
        VALUES (CASE WHEN TG_OP = 'UPDATE' THEN OLD.id ELSE NEW.id END, 'refused',
                CASE WHEN TG_OP = 'UPDATE' THEN OLD.seconds END, NEW.seconds,
                CASE WHEN TG_OP = 'UPDATE' THEN OLD.bytes END, NEW.bytes);
      IF TG_OP = 'INSERT' THEN
        RETURN NULL;
      END IF;
      RETURN OLD;
    END IF;
    RETURN NEW;
  END IF;
  IF (TG_OP = 'INSERT' OR (NEW.id, NEW.band, NEW.seconds, NEW.bytes)
                          IS DISTINCT FROM (OLD.id, OLD.band, OLD.seconds, OLD.bytes))
     AND EXISTS (SELECT 1 FROM log l JOIN dialtally_machines m ON m.machine = l.machine
                 WHERE l.id = NEW.id) THEN
    INSERT INTO loghistory (row_id, what, old_seconds, new_seconds, old_rx, new_rx)
      VALUES (NEW.id, 'band changed', CASE WHEN TG_OP = 'UPDATE' THEN OLD.seconds END,
              NEW.seconds, CASE WHEN TG_OP = 'UPDATE' THEN OLD.bytes END, NEW.bytes);
    UPDATE log SET altered = 1 WHERE id = NEW.id;
  END IF;
  RETURN NEW;
END $$)",
};

// On PostgreSQL, what keeps the log a record no machine can rewrite. The owner of the tables
// (who made them) erases, prices and plans; each machine logs in as a role of its own, listed
// in dialtally_machines, which may add rows of its machine and let them grow (seconds and
// bytes), and read its own rows (or everyone's, as the owner chose), and nothing else.
// Triggers, running as the owner, number every write (so no machine touches the counter),
// hold a machine's row to growing, and keep every other change in loghistory, which no
// machine can write; a row changed by anyone but its own machine is marked altered.
// %S stands for the schema the tables are in.
const char* const serverGuard[] = {
    "CREATE TABLE dialtally_machines (role TEXT PRIMARY KEY, machine TEXT NOT NULL UNIQUE,"
    " reads_all BOOLEAN NOT NULL DEFAULT false)",
    "CREATE TABLE loghistory (id BIGSERIAL PRIMARY KEY, at TIMESTAMPTZ NOT NULL DEFAULT now(),"
    " by_role TEXT NOT NULL DEFAULT session_user, row_id BIGINT NOT NULL, machine TEXT,"
    " local_log TEXT, local_id BIGINT, what TEXT NOT NULL, old_seconds BIGINT,"
    " new_seconds BIGINT, old_rx BIGINT, new_rx BIGINT, old_tx BIGINT, new_tx BIGINT)",
    "CREATE INDEX loghistory_erased ON loghistory (machine, local_log) WHERE what = 'erased'",
    // The local ids of a machine's log that the owner erased: a machine's repair does not
    // send them again. A machine's role asks for its own machine's only.
    "CREATE FUNCTION dialtally_erased_of(of_machine TEXT, of_log TEXT) RETURNS SETOF BIGINT"
    " LANGUAGE sql STABLE SECURITY DEFINER SET search_path = %S, pg_temp AS"
    " $$ SELECT local_id FROM loghistory WHERE what = 'erased' AND local_log = of_log AND"
    " machine = COALESCE((SELECT machine FROM dialtally_machines WHERE role = session_user),"
    " of_machine) $$",
    "CREATE FUNCTION dialtally_own_machine() RETURNS TEXT LANGUAGE sql STABLE SECURITY DEFINER"
    " SET search_path = %S, pg_temp AS"
    " $$ SELECT machine FROM dialtally_machines WHERE role = session_user $$",
    "CREATE FUNCTION dialtally_reads_all() RETURNS BOOLEAN LANGUAGE sql STABLE SECURITY DEFINER"
    " SET search_path = %S, pg_temp AS"
    " $$ SELECT COALESCE((SELECT reads_all FROM dialtally_machines WHERE role = session_user),"
    " false) $$",
    "CREATE TRIGGER dialtally_guard BEFORE INSERT OR UPDATE OR DELETE ON log"
    " FOR EACH ROW EXECUTE PROCEDURE dialtally_log_guard()",
    "CREATE TRIGGER dialtally_guard BEFORE INSERT OR UPDATE OR DELETE ON traffic"
    " FOR EACH ROW EXECUTE PROCEDURE dialtally_traffic_guard()",
    "ALTER TABLE log ENABLE ROW LEVEL SECURITY",
    "CREATE POLICY dialtally_read ON log FOR SELECT"
    " USING (machine = (SELECT dialtally_own_machine()) OR (SELECT dialtally_reads_all()))",
    "CREATE POLICY dialtally_add ON log FOR INSERT"
    " WITH CHECK (machine = (SELECT dialtally_own_machine()))",
    "CREATE POLICY dialtally_extend ON log FOR UPDATE"
    " USING (machine = (SELECT dialtally_own_machine()))",
    "ALTER TABLE traffic ENABLE ROW LEVEL SECURITY",
    "CREATE POLICY dialtally_read ON traffic FOR SELECT"
    " USING (EXISTS (SELECT 1 FROM log WHERE log.id = traffic.id))",
    "CREATE POLICY dialtally_add ON traffic FOR INSERT WITH CHECK (EXISTS (SELECT 1 FROM log"
    " WHERE log.id = traffic.id AND log.machine = (SELECT dialtally_own_machine())))",
    "CREATE POLICY dialtally_extend ON traffic FOR UPDATE USING (EXISTS (SELECT 1 FROM log"
    " WHERE log.id = traffic.id AND log.machine = (SELECT dialtally_own_machine())))",
    "ALTER TABLE rowstart ENABLE ROW LEVEL SECURITY",
    "CREATE POLICY dialtally_read ON rowstart FOR SELECT"
    " USING (EXISTS (SELECT 1 FROM log WHERE log.id = rowstart.id))",
    "CREATE POLICY dialtally_add ON rowstart FOR INSERT WITH CHECK (EXISTS (SELECT 1 FROM log"
    " WHERE log.id = rowstart.id AND log.machine = (SELECT dialtally_own_machine())))",
};

// A shared log of format 1 brought to format 2 (PostgreSQL): of two prices for one entry the
// first is kept, as in a machine's own log; the rest as a new log has it.
const char* const fromFormat1[] = {
    "DELETE FROM harga WHERE entry IS NULL",
    "DELETE FROM harga a USING harga b WHERE lower(a.entry) = lower(b.entry) AND a.ctid > b.ctid",
    "ALTER TABLE harga ADD PRIMARY KEY (entry)",
    "CREATE UNIQUE INDEX harga_entry ON harga (lower(entry))",
    "ALTER TABLE log ADD COLUMN altered INTEGER NOT NULL DEFAULT 0",
};

// The columns of the server's tables the program writes and reads.
const std::pair<const char*, const char*> requiredColumns[] = {
    {"log", "id machine local_log local_id waktu usera entry duration tanggal speed bulan tahun "
            "waktua altered"},
    {"traffic", "id rx tx"},
    {"rowstart", "id started"},
    {"harga", "entry harga"},
    {"erasedrows", "id revision"},
    {"logrevision", "value"},
    {"plan", "entry billing_day per_mb allowed_seconds allowed_bytes allowed_money warn_at"},
    {"tariff", "entry body"},
    {"rowband", "id band seconds bytes"},
    {"planband", "entry band allowed_seconds allowed_bytes main_counts_all"},
};

QString failed(const QSqlError& e)
{
    return e.text().simplified();
}

bool isPostgres(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

// Whether table is there, asked of the database itself (a name's case is the server's).
bool hasTable(const QSqlDatabase& db, const QString& table)
{
    return db.tables().contains(table, Qt::CaseInsensitive);
}

// work's statements in one transaction of the server's, kept only when work says nothing
// went wrong; the reason when something did.
QString inOneTransaction(const QSqlDatabase& server, const std::function<QString(QSqlQuery&)>& work)
{
    QSqlDatabase db = server;
    if (!db.transaction())
        return failed(db.lastError());
    QSqlQuery q(db);
    QString problem = work(q);
    if (problem.isEmpty() && !db.commit())
        problem = failed(db.lastError());
    if (!problem.isEmpty())
        db.rollback();
    return problem;
}

// Runs statements in order; the reason the first that fails gives.
QString runEach(QSqlQuery& q, const QStringList& statements)
{
    for (const QString& statement : statements)
        if (!q.exec(statement))
            return failed(q.lastError());
    return {};
}

// A list of statements written as C strings.
QStringList statementsOf(const auto& texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// A guard's statements, in the schema the tables are in; the reason when one fails.
QString guard(QSqlQuery& q, std::span<const char* const> statements)
{
    if (!q.exec(QStringLiteral("SELECT quote_ident(current_schema())")) || !q.next())
        return failed(q.lastError());
    const QString schema = q.value(0).toString();
    q.finish();
    return runEach(q, statementsOf(statements)
                          .replaceInStrings(QStringLiteral("%S"), schema)
                          .replaceInStrings(QStringLiteral("%T"), QLatin1String(mostSeconds))
                          .replaceInStrings(QStringLiteral("%B"), QLatin1String(mostBytes)));
}

// What a machine's role (quoted) may do: read what the policies let it; add its rows and let
// them grow through the columns named here alone, so that no machine chooses a row's id and
// none may lock a table whole (that needs a table's UPDATE); and how long its statements and
// its open transactions may hold the others (the session may shorten them).
QStringList machineGrants(const QSqlDatabase& server, const QString& role)
{
    QStringList statements = {
        QStringLiteral("REVOKE ALL ON log, traffic, rowstart FROM %1"),
        QStringLiteral("GRANT SELECT, INSERT (machine, local_log, local_id, waktu, usera, entry, "
                       "duration, tanggal, speed, bulan, tahun, waktua, revision), UPDATE (waktu, "
                       "usera, entry, duration, tanggal, speed, bulan, tahun, waktua, revision) "
                       "ON log TO %1"),
        QStringLiteral("GRANT SELECT, INSERT (id, rx, tx), UPDATE (rx, tx) ON traffic TO %1"),
        QStringLiteral("GRANT SELECT, INSERT ON rowstart TO %1"),
        QStringLiteral("GRANT SELECT ON harga, plan, erasedrows, logrevision, %2 TO %1")
            .arg(QStringLiteral("%1"), QLatin1String(formatTable)),
        QStringLiteral("GRANT USAGE ON SEQUENCE log_id_seq TO %1"),
        QStringLiteral("ALTER ROLE %1 SET statement_timeout = '60s'"),
        QStringLiteral("ALTER ROLE %1 SET idle_in_transaction_session_timeout = '60s'"),
    };
    for (const LaterTable& table : laterTables)
        if (hasTable(server, QLatin1String(table.name)))
            statements << QStringLiteral("REVOKE ALL ON %1 FROM %2")
                              .arg(QLatin1String(table.name), QStringLiteral("%1"))
                       << QStringLiteral("GRANT %1 ON %2 TO %3")
                              .arg(QLatin1String(table.machineRights), QLatin1String(table.name),
                                   QStringLiteral("%1"));
    return statements.replaceInStrings(QStringLiteral("%1"), role);
}

// The guards' functions made again, and every machine's role given what machineGrants says:
// a log made by an older version gets this one's checks (--init-log, by the tables' owner).
QString refreshGuards(const QSqlDatabase& server)
{
    return inOneTransaction(server, [&](QSqlQuery& q) {
        if (QString problem = guard(q, guardFunctions); !problem.isEmpty())
            return problem;
        if (!q.exec(QStringLiteral("SELECT quote_ident(role) FROM dialtally_machines")))
            return failed(q.lastError());
        QStringList roles;
        while (q.next())
            roles << q.value(0).toString();
        q.finish();
        for (const QString& role : std::as_const(roles))
            if (QString problem = runEach(q, machineGrants(server, role)); !problem.isEmpty())
                return problem;
        return QString();
    });
}

// The statements that make a later table (its guard, on PostgreSQL, is made apart).
QStringList laterTableStatements(const LaterTable& table)
{
    QStringList statements = {QStringLiteral("CREATE TABLE %1 %2")
                                  .arg(QLatin1String(table.name), QLatin1String(table.columns))};
    if (table.index)
        statements << QLatin1String(table.index);
    return statements;
}

// A shared log of format 1 brought to this one, in one transaction; the reason when it is not.
QString upgrade(const QSqlDatabase& server)
{
    return inOneTransaction(server, [](QSqlQuery& q) {
        QString problem = runEach(q, statementsOf(fromFormat1));
        if (problem.isEmpty())
            problem = guard(q, guardFunctions);
        if (problem.isEmpty())
            problem = guard(q, serverGuard);
        if (problem.isEmpty() &&
            !execWith(q,
                      QStringLiteral("UPDATE %1 SET value = ? WHERE name = 'format'")
                          .arg(QLatin1String(formatTable)),
                      {QLatin1String(format)}))
            problem = failed(q.lastError());
        return problem;
    });
}

// The tables added since a shared log was made, with their guards, and what its machines
// may do with them; the reason when they cannot be.
QString addLaterTables(const QSqlDatabase& server, const std::vector<const LaterTable*>& missing)
{
    return inOneTransaction(server, [&](QSqlQuery& q) {
        QStringList roles;
        if (isPostgres(server)) {
            if (!q.exec(QStringLiteral("SELECT quote_ident(role) FROM dialtally_machines")))
                return failed(q.lastError());
            while (q.next())
                roles << q.value(0).toString();
            q.finish();
        }
        for (const LaterTable* table : missing) {
            QStringList statements = laterTableStatements(*table);
            for (const QString& role : std::as_const(roles))
                statements << QStringLiteral("GRANT %1 ON %2 TO %3")
                                  .arg(QLatin1String(table->machineRights),
                                       QLatin1String(table->name), role);
            if (QString problem = runEach(q, statements); !problem.isEmpty())
                return problem;
            if (isPostgres(server) && !table->guards.empty()) {
                QString problem = guard(q, guardFunctions);
                if (problem.isEmpty())
                    problem = guard(q, table->guards);
                if (!problem.isEmpty())
                    return problem;
            }
        }
        return QString();
    });
}

// mayUpgrade: a log of the format before this one is brought up to date (PostgreSQL), and
// the tables added since are made.
QString checkFormat(const QSqlDatabase& server, bool mayUpgrade)
{
    QSqlQuery q(server);
    if (!q.exec(QStringLiteral("SELECT value FROM %1 WHERE name = 'format'")
                    .arg(QLatin1String(formatTable))))
        return failed(q.lastError());
    const QString found = q.next() ? q.value(0).toString() : QStringLiteral("none");
    q.finish();
    if (found == QLatin1String("1") && isPostgres(server)) {
        if (!mayUpgrade)
            return QStringLiteral("it holds a shared log of format 1; dialtally --init-log URL, "
                                  "as the owner of its tables, brings it up to date");
        if (const QString problem = upgrade(server); !problem.isEmpty())
            return QStringLiteral("it holds a shared log of format 1, which cannot be brought "
                                  "up to date (as the owner of its tables it can): ") +
                   problem;
    } else if (found != QLatin1String(format)) {
        return QStringLiteral("it holds a shared log of another format (%1); it is left as it is")
            .arg(found);
    }
    QStringList tables = server.tables();
    std::vector<const LaterTable*> missing;
    for (const LaterTable& table : laterTables)
        if (!tables.contains(QLatin1String(table.name), Qt::CaseInsensitive))
            missing.push_back(&table);
    if (!missing.empty() && mayUpgrade) {
        if (const QString problem = addLaterTables(server, missing); !problem.isEmpty())
            return QStringLiteral("the tables added since it was made cannot be added: ") + problem;
        tables = server.tables();
    }

    for (const auto& [table, columns] : requiredColumns) {
        const bool later =
            std::any_of(std::begin(laterTables), std::end(laterTables),
                        [&](const LaterTable& t) { return !qstrcmp(t.name, table); });
        if (later && !tables.contains(QLatin1String(table), Qt::CaseInsensitive))
            continue; // added since the log was made, and not yet there: done without
        const QSqlRecord record = server.record(QLatin1String(table));
        // A table there that another session holds locked cannot be looked at.
        if (record.isEmpty() && tables.contains(QLatin1String(table), Qt::CaseInsensitive))
            return QStringLiteral("its table %1 cannot be read now (%2)")
                .arg(QLatin1String(table),
                     server.lastError().isValid()
                         ? failed(server.lastError())
                         : QStringLiteral("another session may hold it locked"));
        for (const QString& column : QString::fromLatin1(columns).split(QLatin1Char(' ')))
            if (!record.contains(column))
                return QStringLiteral("its table %1 has no column %2; it is left as it is")
                    .arg(QLatin1String(table), column);
    }
    return {};
}

QString create(const QSqlDatabase& server)
{
    const QString idType = isPostgres(server) ? QStringLiteral("BIGSERIAL")
                                              : QStringLiteral("INTEGER"); // SQLite's rowid
    QStringList statements;
    for (const ServerTable& table : serverTables)
        statements
            << QStringLiteral("CREATE TABLE %1 %2")
                   .arg(QLatin1String(table.name),
                        QString::fromLatin1(table.columns).replace(QStringLiteral("%1"), idType));
    for (const LaterTable& table : laterTables)
        statements << laterTableStatements(table);
    statements << statementsOf(serverSetup);
    return inOneTransaction(server, [&](QSqlQuery& q) {
        QString problem = runEach(q, statements);
        if (problem.isEmpty() && isPostgres(server))
            problem = guard(q, guardFunctions);
        if (problem.isEmpty() && isPostgres(server))
            problem = guard(q, serverGuard);
        for (const LaterTable& table : laterTables)
            if (problem.isEmpty() && isPostgres(server) && !table.guards.empty())
                problem = guard(q, table.guards);
        if (problem.isEmpty() &&
            !(q.exec(QStringLiteral("CREATE TABLE %1 (name TEXT PRIMARY KEY, value TEXT NOT NULL)")
                         .arg(QLatin1String(formatTable))) &&
              execWith(q,
                       QStringLiteral("INSERT INTO %1 (name, value) VALUES ('format', ?)")
                           .arg(QLatin1String(formatTable)),
                       {QLatin1String(format)})))
            problem = failed(q.lastError());
        return problem;
    });
}

// Takes count revisions for the rows a transaction writes or erases, and gives the last.
// The counter's row stays locked until the transaction ends: writers take their turn, and
// their revisions are committed in order, so a reader that has every revision up to one has
// everything written before it.
std::optional<qint64> takeRevisions(const QSqlDatabase& db, qint64 count, QString& error)
{
    QSqlQuery q(db);
    if (!execWith(q, QStringLiteral("UPDATE logrevision SET value = value + ?"), {count}) ||
        !q.exec(QStringLiteral("SELECT value FROM logrevision")) || !q.next()) {
        error = QStringLiteral("the shared log cannot be written: ") + failed(q.lastError());
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

} // namespace

QString scramVerifier(const QString& password, const QByteArray& salt)
{
    // RFC 7677 as PostgreSQL keeps it: PBKDF2-HMAC-SHA-256 of the password (4096 rounds; one
    // block, the size of the hash), then the client's stored key and the server's key.
    constexpr int rounds = 4096;
    const QByteArray key = password.toUtf8();
    const auto hmac = [&](const QByteArray& secret, const QByteArray& message) {
        return QMessageAuthenticationCode::hash(message, secret, QCryptographicHash::Sha256);
    };
    QByteArray u = hmac(key, salt + QByteArray("\0\0\0\1", 4));
    QByteArray salted = u;
    for (int i = 1; i < rounds; ++i) {
        u = hmac(key, u);
        for (qsizetype b = 0; b < salted.size(); ++b)
            salted[b] = char(salted[b] ^ u[b]);
    }
    const QByteArray storedKey =
        QCryptographicHash::hash(hmac(salted, "Client Key"), QCryptographicHash::Sha256);
    const QByteArray serverKey = hmac(salted, "Server Key");
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(rounds)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
             QString::fromLatin1(serverKey.toBase64()));
}

QString machineNameProblem(const QString& name)
{
    constexpr qsizetype longest = 64;
    if (name.trimmed().isEmpty())
        return QStringLiteral("the machine's name is empty");
    if (name != name.trimmed())
        return QStringLiteral("the machine's name \"%1\" begins or ends with a space").arg(name);
    if (name.size() > longest)
        return QStringLiteral("the machine's name is longer than %1 characters").arg(longest);
    for (const QChar c : name)
        if (!c.isPrint())
            return QStringLiteral("the machine's name holds a character that cannot be shown "
                                  "(U+%1)")
                .arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return {};
}

std::optional<SharedMachineRole>
addSharedMachine(const QSqlDatabase& server, const QString& machine, bool readsAll, QString& error)
{
    const auto refuse = [&](const QString& why) {
        error = QStringLiteral("the machine \"%1\" cannot be added: %2").arg(machine, why);
        return std::nullopt;
    };
    if (const QString problem = machineNameProblem(machine); !problem.isEmpty())
        return refuse(problem);
    SharedMachineRole made{QStringLiteral("dialtally_") + machine, {}};
    constexpr qsizetype longestRole = 63; // bytes, the server's limit for a name
    if (made.role.toUtf8().size() > longestRole)
        return refuse(QStringLiteral("its role's name, %1, is longer than the server takes (%2 "
                                     "bytes); a shorter name does")
                          .arg(made.role)
                          .arg(longestRole));
    if (!isPostgres(server))
        return refuse(QStringLiteral("roles are a PostgreSQL server's"));
    const QString letters =
        QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    for (int i = 0; i < 24; ++i)
        made.password += letters.at(int(QRandomGenerator::system()->bounded(letters.size())));

    QSqlDatabase db = server;
    if (!db.transaction())
        return refuse(failed(db.lastError()));
    QSqlQuery q(db);
    const auto give = [&](const QSqlError& e) {
        db.rollback();
        return refuse(failed(e));
    };
    // Names go into the statements as the server quotes them; the password never does, only
    // what the server keeps of it (a server that logs statements keeps no password).
    QByteArray salt(16, '\0');
    for (char& c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    if (!execWith(q,
                  QStringLiteral("SELECT quote_ident(?), quote_literal(?), "
                                 "EXISTS (SELECT 1 FROM pg_roles WHERE rolname = ?), "
                                 "EXISTS (SELECT 1 FROM dialtally_machines WHERE role = ?)"),
                  {made.role, scramVerifier(made.password, salt), made.role, made.role}) ||
        !q.next())
        return give(q.lastError());
    const QString role = q.value(0).toString(), verifier = q.value(1).toString();
    const bool exists = q.value(2).toBool(), ours = q.value(3).toBool();
    q.finish();
    if (exists && !ours) {
        db.rollback();
        return refuse(QStringLiteral("a role %1 is there already and is not one of this log's "
                                     "machines; it is left as it is")
                          .arg(made.role));
    }
    QStringList statements = {
        QStringLiteral("%1 ROLE %2 LOGIN PASSWORD %3")
            .arg(exists ? QStringLiteral("ALTER") : QStringLiteral("CREATE"), role, verifier)};
    statements << machineGrants(server, role);
    for (const QString& statement : statements)
        if (!q.exec(statement))
            return give(q.lastError());
    if (!execWith(q,
                  QStringLiteral("INSERT INTO dialtally_machines (role, machine, reads_all) "
                                 "VALUES (?, ?, ?) ON CONFLICT (role) DO UPDATE SET "
                                 "machine = excluded.machine, reads_all = excluded.reads_all"),
                  {made.role, machine, readsAll}))
        return give(q.lastError());
    if (!db.commit())
        return give(db.lastError());
    return made;
}

bool eraseSharedRows(const QSqlDatabase& server, const QList<qint64>& ids, QString& error)
{
    QSqlDatabase db = server;
    const bool bands = hasTable(server, QStringLiteral("rowband"));
    if (!db.transaction()) {
        error = QStringLiteral("the shared log cannot be erased from: ") + failed(db.lastError());
        return false;
    }
    const std::optional<qint64> last = takeRevisions(db, qint64(ids.size()), error);
    bool ok = last.has_value();
    qint64 revision = last.value_or(0) - qint64(ids.size());
    QSqlQuery q(db);
    // A few hundred ids a statement: each row's traffic and start go with it, and a mark
    // tells the copies on every machine.
    constexpr qsizetype chunk = 500;
    for (qsizetype from = 0; ok && from < ids.size(); from += chunk) {
        const qsizetype n = std::min(chunk, ids.size() - from);
        QVariantList some, marks;
        for (qsizetype i = from; i < from + n; ++i) {
            some << ids[i];
            marks << ids[i] << ++revision;
        }
        const QString in =
            QStringLiteral("(") + QStringLiteral("?, ").repeated(n - 1) + QStringLiteral("?)");
        ok = execWith(q, QStringLiteral("DELETE FROM traffic WHERE id IN ") + in, some) &&
             execWith(q, QStringLiteral("DELETE FROM rowstart WHERE id IN ") + in, some) &&
             (!bands ||
              execWith(q, QStringLiteral("DELETE FROM rowband WHERE id IN ") + in, some)) &&
             execWith(q, QStringLiteral("DELETE FROM log WHERE id IN ") + in, some) &&
             execWith(q,
                      QStringLiteral("INSERT INTO erasedrows (id, revision) VALUES ") +
                          QStringLiteral("(?, ?), ").repeated(n - 1) +
                          QStringLiteral("(?, ?) ON CONFLICT (id) DO UPDATE SET "
                                         "revision = excluded.revision"),
                      marks);
    }
    ok = ok && db.commit();
    if (!ok) {
        if (last)
            error = QStringLiteral("the shared log cannot be erased from: ") +
                    failed(q.lastError().isValid() ? q.lastError() : db.lastError());
        db.rollback();
    }
    return ok;
}

bool prepareSharedLog(const QSqlDatabase& server, bool mayCreate, QString& error)
{
    QString problem;
    if (hasTable(server, QLatin1String(formatTable))) {
        problem = checkFormat(server, mayCreate);
    } else {
        QStringList found;
        const QStringList tables = server.tables();
        const auto look = [&](const char* name) {
            if (tables.contains(QLatin1String(name), Qt::CaseInsensitive))
                found << QLatin1String(name);
        };
        for (const ServerTable& table : serverTables)
            look(table.name);
        for (const LaterTable& table : laterTables)
            look(table.name);
        if (!found.isEmpty())
            problem = QStringLiteral("it already holds tables named %1 that are not a shared "
                                     "log's; it is left as it is")
                          .arg(found.join(QStringLiteral(", ")));
        else if (!mayCreate)
            problem = QStringLiteral("it holds no shared log yet (dialtally --init-log makes one)");
        else if (const QString made = create(server); !made.isEmpty())
            problem = QStringLiteral("its tables cannot be made: ") + made;
    }
    if (problem.contains(QLatin1String("cannot be read now")))
        error = QStringLiteral("the shared log in the database %1 cannot be checked now: %2")
                    .arg(server.databaseName(), problem);
    else if (!problem.isEmpty())
        error = QStringLiteral("the database %1 is not a shared log: %2")
                    .arg(server.databaseName(), problem);
    return problem.isEmpty();
}

bool refreshSharedLogGuards(const QSqlDatabase& server, QString& error)
{
    if (!isPostgres(server))
        return true;
    if (const QString problem = refreshGuards(server); !problem.isEmpty()) {
        error = QStringLiteral("the shared log's guards cannot be brought up to date (as the "
                               "owner of its tables they can): ") +
                problem;
        return false;
    }
    return true;
}

SharedLogSender::SharedLogSender(const QSqlDatabase& local, const QString& machine,
                                 std::function<void()> wrote)
    : m_local(local)
    , m_machine(machine)
    , m_wrote(std::move(wrote))
{}

bool SharedLogSender::ensureKey(QString& error)
{
    if (!m_key.isEmpty())
        return true;
    QSqlQuery q(m_local);
    // One key per log file, made the first time it is sent from.
    const bool made = execWith(q,
                               QStringLiteral("INSERT INTO sharedkey (key) SELECT ? WHERE NOT "
                                              "EXISTS (SELECT 1 FROM sharedkey)"),
                               {QUuid::createUuid().toString(QUuid::WithoutBraces)});
    wrote();
    if (!made || !q.exec(QStringLiteral("SELECT key FROM sharedkey ORDER BY rowid LIMIT 1")) ||
        !q.next()) {
        error = QStringLiteral("the log's key for the shared log cannot be kept: ") +
                failed(q.lastError());
        return false;
    }
    m_key = q.value(0).toString();
    return true;
}

namespace {

// The rows from an id on whose figures differ from what was last sent, with what is sent.
const QString pendingRows = QStringLiteral(
    "FROM log a LEFT JOIN traffic t ON t.id = a.id LEFT JOIN sharedsent s ON s.id = a.id "
    "WHERE a.id >= ? AND (s.id IS NULL OR s.waktua IS NOT a.waktua OR s.rx IS NOT t.rx "
    "OR s.tx IS NOT t.tx)");

} // namespace

std::optional<qint64> SharedLogSender::waiting(QString& error)
{
    QSqlQuery* q = m_statements.run(
        QStringLiteral("SELECT COUNT(*), (SELECT MAX(id) FROM log) ") + pendingRows, {m_sentBelow});
    if (!q || !q->next()) {
        error = QStringLiteral("the log cannot be read: ") +
                failed(q ? q->lastError() : m_statements.lastError());
        if (q)
            q->finish();
        return std::nullopt;
    }
    const qint64 count = q->value(0).toLongLong();
    if (count == 0)
        m_sentBelow = q->value(1).toLongLong() + 1;
    q->finish();
    return count;
}

bool SharedLogSender::knowServer(const QSqlDatabase& server, QString& error)
{
    if (m_serverKnown)
        return true;
    const QStringList tables = server.tables();
    if (!tables.contains(QStringLiteral("log"), Qt::CaseInsensitive)) {
        error = QStringLiteral("the shared log cannot be read: its tables are not listed (%1)")
                    .arg(failed(server.lastError()));
        return false;
    }
    // A log made before it, which its owner has not brought up to date, has no bands.
    m_serverKeepsBands = tables.contains(QStringLiteral("rowband"), Qt::CaseInsensitive);
    m_serverKnown = true;
    return true;
}

void SharedLogSender::rowWritten(qint64 id)
{
    m_sentBelow = std::min(m_sentBelow, id);
}

std::optional<int> SharedLogSender::sendSome(const QSqlDatabase& server, int batch, QString& error)
{
    if (!ensureKey(error))
        return std::nullopt;
    const std::optional<std::vector<QVariantList>> pending = readPending(batch, error);
    if (!pending)
        return std::nullopt;
    if (pending->empty()) // nothing to ask the server
        return 0;
    if (!knowServer(server, error) || !writePending(server, *pending, error) ||
        !notePending(*pending, error))
        return std::nullopt;
    return int(pending->size());
}

std::optional<std::vector<QVariantList>> SharedLogSender::readPending(int batch,
                                                                      QString& error) const
{
    QSqlQuery* rows = m_statements.run(
        QStringLiteral("SELECT a.id, a.waktu, a.Usera, a.Entry, a.Duration, a.tanggal, a.speed, "
                       "a.bulan, a.tahun, a.waktua, t.rx, t.tx, (SELECT started FROM rowstart "
                       "WHERE id = a.id), ") +
            rowBandsSql() + QStringLiteral(" ") + pendingRows +
            QStringLiteral(" ORDER BY a.id LIMIT ?"),
        {m_sentBelow, batch});
    if (!rows) {
        error = QStringLiteral("the log cannot be read: ") + failed(m_statements.lastError());
        return std::nullopt;
    }
    std::vector<QVariantList> pending;
    while (rows->next()) {
        QVariantList values;
        for (int column = 0; column < 14; ++column)
            values << rows->value(column);
        pending.push_back(values);
    }
    const QSqlError broken = rows->lastError();
    rows->finish();
    if (broken.isValid()) { // a read that stopped part way is not all that waits
        error = QStringLiteral("the log cannot be read: ") + failed(broken);
        return std::nullopt;
    }
    return pending;
}

bool SharedLogSender::writePending(const QSqlDatabase& server,
                                   const std::vector<QVariantList>& pending, QString& error) const
{
    QSqlDatabase db = server;
    const auto giveUp = [&](const QSqlError& e) {
        error = QStringLiteral("the shared log cannot be written: ") + failed(e);
        db.rollback();
        return false;
    };
    if (!db.transaction())
        return giveUp(db.lastError());
    QSqlQuery row(db), traffic(db), start(db), bands(db);
    // PostgreSQL numbers each write itself (a machine's role may not touch the counter);
    // elsewhere the writer takes the numbers.
    qint64 revision = 0;
    if (!isPostgres(server)) {
        const std::optional<qint64> last = takeRevisions(db, qint64(pending.size()), error);
        if (!last) {
            db.rollback();
            return false;
        }
        revision = *last - qint64(pending.size());
    }
    row.prepare(QStringLiteral(
        "INSERT INTO log (machine, local_log, local_id, waktu, usera, entry, duration, tanggal, "
        "speed, bulan, tahun, waktua, revision) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (machine, local_log, local_id) DO UPDATE SET waktu = excluded.waktu, "
        "usera = excluded.usera, entry = excluded.entry, duration = excluded.duration, "
        "tanggal = excluded.tanggal, speed = excluded.speed, bulan = excluded.bulan, "
        "tahun = excluded.tahun, waktua = excluded.waktua, revision = excluded.revision "
        "RETURNING id"));
    traffic.prepare(QStringLiteral("INSERT INTO traffic (id, rx, tx) VALUES (?, ?, ?) "
                                   "ON CONFLICT (id) DO UPDATE SET rx = excluded.rx, "
                                   "tx = excluded.tx"));
    start.prepare(QStringLiteral(
        "INSERT INTO rowstart (id, started) VALUES (?, ?) ON CONFLICT (id) DO NOTHING"));
    // (Only where the table is: on PostgreSQL a statement the server refuses to prepare ends
    // the transaction.)
    if (m_serverKeepsBands)
        bands.prepare(QStringLiteral("INSERT INTO rowband (id, band, seconds, bytes) VALUES "
                                     "(?, ?, ?, ?) ON CONFLICT (id, band) DO UPDATE SET "
                                     "seconds = excluded.seconds, bytes = excluded.bytes"));
    for (const QVariantList& values : pending) {
        row.addBindValue(m_machine);
        row.addBindValue(m_key);
        for (int column = 0; column < 10; ++column)
            row.addBindValue(values[column]);
        row.addBindValue(isPostgres(server) ? 0 : ++revision);
        if (!row.exec())
            return giveUp(row.lastError());
        if (!row.next()) {
            // Refused by the server's guard (what no connection can hold) and kept in its
            // history: said, and the batch goes on; sent again only once it changes here.
            if (row.lastError().isValid())
                return giveUp(row.lastError());
            qWarning("dialtally: the shared log refuses the row %lld of this log (%lld s, "
                     "\"%s\"); its owner finds it in the history",
                     values[0].toLongLong(), values[9].toLongLong(),
                     qUtf8Printable(values[4].toString()));
            row.finish();
            continue;
        }
        const QVariant serverId = row.value(0);
        row.finish();
        if (!values[10].isNull() || !values[11].isNull()) {
            traffic.addBindValue(serverId);
            traffic.addBindValue(values[10]);
            traffic.addBindValue(values[11]);
            if (!traffic.exec())
                return giveUp(traffic.lastError());
        }
        if (!values[12].isNull()) {
            start.addBindValue(serverId);
            start.addBindValue(values[12]);
            if (!start.exec())
                return giveUp(start.lastError());
        }
        if (m_serverKeepsBands)
            for (const RowBand& band : readRowBands(values[13])) {
                bands.addBindValue(serverId);
                bands.addBindValue(band.name);
                bands.addBindValue(band.seconds);
                bands.addBindValue(band.bytes);
                if (!bands.exec())
                    return giveUp(bands.lastError());
            }
    }
    return db.commit() || giveUp(db.lastError());
}

// Should this not be kept, the rows are sent again next time, and the server keeps one of each.
bool SharedLogSender::notePending(const std::vector<QVariantList>& pending, QString& error) const
{
    QSqlDatabase local = m_local;
    local.transaction();
    QSqlQuery mark(local);
    mark.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO sharedsent (id, waktua, rx, tx) VALUES (?, ?, ?, ?)"));
    bool kept = true;
    for (const QVariantList& values : pending) {
        mark.addBindValue(values[0]);  // the row's id here
        mark.addBindValue(values[9]);  // its seconds
        mark.addBindValue(values[10]); // its traffic
        mark.addBindValue(values[11]);
        kept = kept && mark.exec();
    }
    return endNoting(local, kept, mark, error);
}

bool SharedLogSender::endNoting(QSqlDatabase& local, bool ok, const QSqlQuery& q,
                                QString& error) const
{
    if (!ok || !local.commit()) {
        error = QStringLiteral("what was sent to the shared log cannot be noted: ") +
                failed(q.lastError());
        local.rollback();
        ok = false;
    }
    wrote();
    return ok;
}

namespace {

// A batch of rows' figures, added up: the same on both sides when the rows are.
struct BatchDigest {
    qint64 count = 0, seconds = 0, down = 0, up = 0, bandSeconds = 0, bandBytes = 0;
    bool operator==(const BatchDigest&) const = default;
};

// A row's figures as sent, or as the server holds them; a null traffic as -1; and the sums of
// its bands' seconds and bytes.
struct RowFigures {
    qint64 seconds = 0, down = -1, up = -1, bandSeconds = 0, bandBytes = 0;

    // Whether a row held with these figures lacks some of mine.
    bool lacks(const RowFigures& mine) const
    {
        return seconds < mine.seconds || down < mine.down || up < mine.up ||
               bandSeconds < mine.bandSeconds || bandBytes < mine.bandBytes;
    }
};

RowFigures figuresOf(const QSqlQuery& q, int from)
{
    const auto orNone = [](const QVariant& v) { return v.isNull() ? qint64(-1) : v.toLongLong(); };
    return {q.value(from).toLongLong(), orNone(q.value(from + 1)), orNone(q.value(from + 2)),
            q.value(from + 3).toLongLong(), q.value(from + 4).toLongLong()};
}

// The sums of the seconds and of the bytes in the bands of the row with id, as columns bs
// and bb; zeros where bands are not compared.
QString bandSums(bool bands, const char* id)
{
    if (!bands)
        return QStringLiteral("0 AS bs, 0 AS bb");
    return QStringLiteral("(SELECT COALESCE(SUM(b.seconds), 0) FROM rowband b WHERE b.id = %1) AS "
                          "bs, (SELECT COALESCE(SUM(b.bytes), 0) FROM rowband b WHERE b.id = %1) "
                          "AS bb")
        .arg(QLatin1String(id));
}

} // namespace

std::optional<qint64> SharedLogSender::repair(const QSqlDatabase& server, QString& error)
{
    if (!isPostgres(server))
        return 0;
    if (!ensureKey(error) || !knowServer(server, error))
        return std::nullopt;
    constexpr qint64 batch = 1000; // ids of this log a digest
    const auto unreadable = [&](const QString& what, const QSqlQuery& q) {
        error = QStringLiteral("%1 cannot be read: %2").arg(what, failed(q.lastError()));
        return std::nullopt;
    };

    QSqlQuery q(server);
    q.setForwardOnly(true);
    // The rows' bands are compared where the server keeps them.
    const QString serverRows =
        QStringLiteral("FROM log l LEFT JOIN traffic t ON t.id = l.id WHERE l.machine = ? AND "
                       "l.local_log = ?");
    std::map<qint64, BatchDigest> there;
    if (!execWith(q,
                  QStringLiteral("SELECT n, COUNT(*), SUM(waktua), SUM(rx), SUM(tx), SUM(bs), "
                                 "SUM(bb) FROM (SELECT l.local_id / ? AS n, l.waktua, "
                                 "COALESCE(t.rx, -1) AS rx, COALESCE(t.tx, -1) AS tx, %1 ")
                          .arg(bandSums(m_serverKeepsBands, "l.id")) +
                      serverRows + QStringLiteral(") d GROUP BY 1"),
                  {batch, m_machine, m_key}))
        return unreadable(QStringLiteral("the shared log"), q);
    while (q.next())
        there[q.value(0).toLongLong()] = {q.value(1).toLongLong(), q.value(2).toLongLong(),
                                          q.value(3).toLongLong(), q.value(4).toLongLong(),
                                          q.value(5).toLongLong(), q.value(6).toLongLong()};
    std::set<qint64> erased;
    if (!execWith(q, QStringLiteral("SELECT dialtally_erased_of(?, ?)"), {m_machine, m_key}))
        return unreadable(QStringLiteral("the shared log's erasures"), q);
    while (q.next())
        erased.insert(q.value(0).toLongLong());
    q.finish();

    // What was sent of the rows this log still holds, but for those the owner erased.
    QSqlQuery sent(m_local);
    sent.setForwardOnly(true);
    const QString sentRows =
        QStringLiteral("SELECT s.id, s.waktua, s.rx, s.tx, %1 FROM sharedsent s JOIN log a "
                       "ON a.id = s.id")
            .arg(bandSums(m_serverKeepsBands, "s.id"));
    if (!sent.exec(sentRows))
        return unreadable(QStringLiteral("the log"), sent);
    std::map<qint64, BatchDigest> here;
    while (sent.next()) {
        const qint64 id = sent.value(0).toLongLong();
        if (erased.count(id))
            continue;
        const RowFigures row = figuresOf(sent, 1);
        BatchDigest& d = here[id / batch];
        ++d.count;
        d.seconds += row.seconds;
        d.down += row.down;
        d.up += row.up;
        d.bandSeconds += row.bandSeconds;
        d.bandBytes += row.bandBytes;
    }
    sent.finish();

    // The batches that differ, row by row: those the server lacks or holds with less.
    std::vector<qint64> again;
    for (const auto& [number, digest] : here) {
        const auto found = there.find(number);
        if (found != there.end() && found->second == digest)
            continue;
        const QVariantList range{number * batch, (number + 1) * batch};
        std::map<qint64, RowFigures> held;
        if (!execWith(q,
                      QStringLiteral("SELECT l.local_id, l.waktua, t.rx, t.tx, %1 ")
                              .arg(bandSums(m_serverKeepsBands, "l.id")) +
                          serverRows + QStringLiteral(" AND l.local_id >= ? AND l.local_id < ?"),
                      QVariantList{m_machine, m_key} + range))
            return unreadable(QStringLiteral("the shared log"), q);
        while (q.next())
            held[q.value(0).toLongLong()] = figuresOf(q, 1);
        q.finish();
        if (!execWith(sent, sentRows + QStringLiteral(" WHERE s.id >= ? AND s.id < ?"), range))
            return unreadable(QStringLiteral("the log"), sent);
        while (sent.next()) {
            const qint64 id = sent.value(0).toLongLong();
            const RowFigures mine = figuresOf(sent, 1);
            const auto on = held.find(id);
            if (erased.count(id))
                continue;
            if (on == held.end() || on->second.lacks(mine))
                again.push_back(id);
        }
        sent.finish();
    }
    if (again.empty())
        return 0;
    QSqlDatabase local = m_local;
    local.transaction();
    QSqlQuery forget(local);
    bool ok = forget.prepare(QStringLiteral("DELETE FROM sharedsent WHERE id = ?"));
    for (const qint64 id : again) {
        forget.addBindValue(id);
        ok = ok && forget.exec();
    }
    if (!endNoting(local, ok, forget, error))
        return std::nullopt;
    rowWritten(*std::min_element(again.begin(), again.end()));
    return qint64(again.size());
}
