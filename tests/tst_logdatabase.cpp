// The log database file and the connection records written into it.
#include "connectionrecords.h"
#include "exportcommand.h"
#include "exportrows.h"
#include "fileidentity.h"
#include "logdatabase.h"
#include "storeddate.h"
#include "testsupport.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QtTest>

#include <atomic>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#endif
#include <future>
#include <thread>

// Tests for the log database file and for the connection records written into it, each run in a
// fresh temporary working directory so that the relative path config/log.db names a new file every
// time. One group of tests prepares a file (missing, empty, older, foreign, damaged, constrained
// or locked) and checks whether LogDatabase::open accepts it, with which reason it refuses, and
// that a refused file keeps its bytes. Another group builds ConnectionRecords over an opened
// LogDatabase, a SharedState and a FixedClock, and checks what writelog stores. In that group an
// Insert must come before a Rewrite can touch a row. Date reading (storedDate, rowIsoDate) and the
// two export readers are checked against the rows those writes leave.
class TestLogDatabase : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before every test function and every data row, so no test sees files left
    // by another.
    void init() { m_dir = std::make_unique<TempWorkdir>(); }
    // Dropping the TempWorkdir after each test or data row removes that test's files before the
    // next one starts.
    void cleanup() { m_dir.reset(); }

    // Opening the default path on a bare working directory must create the folder, the file, both
    // tables and their indexes, and give a usable join between log and harga.
    void missingFileIsCreatedWithBothTables()
    {
        // rmdir removes only an empty directory. Once config is gone, open has to create the
        // folder itself before it can create log.db in it.
        QDir(m_dir->path()).rmdir(QStringLiteral("config")); // a fresh installation
        QString error;
        auto log = LogDatabase::open(QString::fromLatin1(LogDatabase::defaultPath), error);
        QVERIFY2(log, qPrintable(error));
        QVERIFY(QFile::exists(m_dir->file(QStringLiteral("config/log.db"))));
        const QStringList tables = log->connection().tables();
        QVERIFY(tables.contains(QStringLiteral("log")));
        QVERIFY(tables.contains(QStringLiteral("harga")));
        const auto indexes = selectRows(
            log->connection(), QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' "
                                              "AND name NOT LIKE 'sqlite_%' ORDER BY name"));
        // Names starting with sqlite_ are SQLite's automatic indexes and are left out, so exactly
        // three indexes must be the ones open declares.
        QCOMPARE(indexes.size(), 3);

        // A priced entry's cost takes part in arithmetic whatever case its name is logged in.
        QSqlQuery q(log->connection());
        QVERIFY(
            q.exec(QStringLiteral("insert into harga (entry,harga) values ('Home','12345.98')")));
        // The entry is logged as HOME but priced as Home. The join in the sum below must still
        // match them.
        QVERIFY(q.exec(QStringLiteral("insert into log (Entry,waktua) values ('HOME',3600)")));
        const auto cost =
            selectRows(log->connection(),
                       QStringLiteral("SELECT SUM(a.waktua * b.harga /3600) FROM log a, harga b "
                                      "WHERE a.entry=b.entry"));
        QCOMPARE(cost.value(0).value(0).toDouble(), 12345.98);
    }

    // The inner block closes the first LogDatabase before the second open. Finding exactly one row
    // afterwards shows that open neither emptied nor recreated an existing log.
    void existingLogIsOpenedAsItIs()
    {
        {
            auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
            QVERIFY(log);
            QSqlQuery q(log->connection());
            QVERIFY(q.exec(QStringLiteral("insert into log (Entry,waktua) values ('Kept',5)")));
        }
        QString error;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), error);
        QVERIFY2(log, qPrintable(error));
        QCOMPARE(selectRows(log->connection(), QStringLiteral("SELECT Entry FROM log")).size(), 1);
    }

    // A log written before traffic was counted: opened to be written, it gains the table;
    // only read (the report and the export), it is left as it is and exported without it.
    void olderLogGainsTheTrafficTableWhenWritten()
    {
        // The older log holds one row whose tahun and bulan are filled but which has no traffic
        // table.
        QVERIFY(writeOlderLog(QStringLiteral("config/log.db"),
                              {QStringLiteral("INSERT INTO log (Entry,Duration,bulan,tahun,waktua) "
                                              "VALUES ('Old','0:0:5','03','26',6)")}));
        {
            // A ReadOnly open must not add the traffic table, which fileHasTable confirms. Its CSV
            // header therefore ends at cost, with no traffic columns.
            auto read = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{},
                                          LogDatabase::ReadOnly);
            QVERIFY(read);
            QVERIFY(!LogDatabase::fileHasTable(read->connection(), QStringLiteral("traffic")));
            const QByteArray csv = exportListed(read->connection(), ListedRows{},
                                                *queryTotals(read->connection(), LogFilter{}),
                                                ExportFormat::Csv, IgnoredError{});
            QVERIFY2(csv.startsWith("date,date_iso,time,entry,duration,seconds,cost\r\n"), csv);
        }
        // The read connection was closed at the end of the block above. This open, made without
        // ReadOnly, adds traffic, and the same export then gains bytes_down and bytes_up.
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        QVERIFY(log);
        QVERIFY(log->connection().tables().contains(QStringLiteral("traffic")));
        const QByteArray csv = exportListed(log->connection(), ListedRows{},
                                            *queryTotals(log->connection(), LogFilter{}),
                                            ExportFormat::Csv, IgnoredError{});
        QVERIFY2(csv.startsWith(
                     "date,date_iso,time,entry,duration,seconds,cost,bytes_down,bytes_up\r\n"),
                 csv);
    }

    // Both readers of the export (SQLite's own functions, Qt SQL) give the same bytes, whatever
    // the rows hold; the JSON reads back as what was stored, in every chunk.
    void bothExportReadersWriteTheSameFile_data()
    {
        // The format is carried as an int and cast back with ExportFormat(format) wherever it is
        // used.
        QTest::addColumn<int>("format");
        QTest::newRow("csv") << int(ExportFormat::Csv);
        QTest::newRow("json") << int(ExportFormat::Json);
    }
    void bothExportReadersWriteTheSameFile()
    {
        QFETCH(int, format);
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        QVERIFY(log);
        const QSqlDatabase db = log->connection();
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO harga (entry,harga) VALUES ('Work','1.25')")));
        // The names hold a comma, quotes, a newline, a tab, a backslash, the control character
        // U+0001 and non-Latin letters. Each of these needs escaping in CSV or in JSON, so the two
        // readers must agree on all of them.
        const QStringList names{QStringLiteral("Work"), QStringLiteral("Caf\u00e9, \"Home\"\nline"),
                                QStringLiteral("tab\there \\ back"),
                                QString(QChar(1)) + QStringLiteral("ctl"),
                                QStringLiteral("\u6771\u4eac")};
        QVERIFY(q.prepare(QStringLiteral(
            "INSERT INTO log (waktu,Usera,Entry,Duration,tanggal,speed,bulan,tahun,waktua) "
            "VALUES ('10:00:00','Local',?,'0:1:0',?,0,'03','26',?)")));
        // Row i takes names[i % 5], so the first five rows carry the five names in order.
        for (int i = 0; i < 2500; ++i) { // three chunks
            q.addBindValue(names[i % names.size()]);
            // Every seventh row (i = 0, 7, 14 and so on) gets a tanggal that reads as no date. The
            // others get 3/(i % 28 + 1)/26, for example "3/5/26" for i = 4.
            q.addBindValue(i % 7 == 0 ? QStringLiteral("not a date")
                                      : QStringLiteral("3/%1/26").arg(i % 28 + 1));
            // waktua varies from row to row, for example 100 × 37 % 4000 = 3700 for i = 100.
            q.addBindValue(i * 37 % 4000);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        // Only ids divisible by 3 get traffic (rx = id × 1000, tx = id), so both readers must
        // handle rows with and without a traffic row.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO traffic (id,rx,tx) SELECT id, id*1000, id "
                                      "FROM log WHERE id % 3 = 0")));
        // Ids divisible by 5 get a start time on day (id % 9 + 1) of March. Id 5, for example,
        // gets 2026-03-06T21:04:05+01:00, while its tanggal text says 3/5/26.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO rowstart (id,started) SELECT id, "
                                      "'2026-03-0' || (id % 9 + 1) || 'T21:04:05+01:00' FROM log "
                                      "WHERE id % 5 = 0")));
        const ListedRows listed{};
        const std::optional<LogTotals> totals = queryTotals(db, listed.filter);
        QVERIFY(totals);
        // The lambda writes all rows from one reader into an in-memory buffer. An error is only
        // warned about, so a failing reader shows up as bytes that differ or fall short.
        auto write = [&](std::unique_ptr<ExportRowReader> rows) {
            QByteArray bytes;
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            QString error;
            if (!writeExportRows(*rows, true, listed.filter, *totals, ExportFormat(format), &out,
                                 error))
                qWarning("%s", qPrintable(error));
            return bytes;
        };
        // Both readers work on the same connection and the same ListedRows, so only the way rows
        // are read differs.
        const QByteArray native = write(openExportRows(db, listed));
        const QByteArray qt = write(openQtExportRows(db, listed));
        // The output must exceed 100000 bytes, so that two empty or cut-short outputs cannot pass
        // the comparison below.
        QVERIFY(native.size() > 100000);
        QCOMPARE(native, qt);
        if (ExportFormat(format) != ExportFormat::Json)
            return;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(native, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The JSON must parse as a whole and list every row under "rows", even though it is
        // written in chunks.
        const QJsonArray rows = doc[QStringLiteral("rows")].toArray();
        QCOMPARE(rows.size(), 2500);
        // Rows come out newest first, so the last element is the first row inserted (i = 0).
        QCOMPARE(rows[2499][QStringLiteral("entry")].toString(), names[0]); // the oldest row
        // rows[2499 - i] is the row inserted i-th, which took names[i] for i below 5.
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(rows[2499 - i][QStringLiteral("entry")].toString(), names[i]);
        // This is the fifth row inserted, id 5. Its tanggal reads 3/5/26, but rowstart says
        // 2026-03-06, and the exported day follows rowstart.
        QCOMPARE(rows[2499 - 4][QStringLiteral("date_iso")].toString(),
                 QStringLiteral("2026-03-06"));
        // The count covers all 2500 rows, including those whose tanggal reads as no date.
        QCOMPARE(doc[QStringLiteral("totals")][QStringLiteral("count")].toInt(), 2500);
    }

    void unusableFileIsRefusedUntouched_data()
    {
        // content is written as the whole file. why is a text the error must contain.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("why");
        QTest::newRow("text file") << QByteArray("these are not the rows you are looking for\n")
                                   << QStringLiteral("not a database");
        // The file starts with the SQLite header string and its NUL, followed by 200 filler bytes,
        // so it claims to be a database but cannot be read as one.
        QByteArray header("SQLite format 3");
        header.append('\0');
        header.append(QByteArray(200, '\x7f'));
        // An empty why matches any error, so for this row only the path check below applies.
        QTest::newRow("damaged header") << header << QStringLiteral("");
    }
    void unusableFileIsRefusedUntouched()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        const QString path = m_dir->file(QStringLiteral("config/log.db"));
        writeFile(path, content);
        // The modification time is taken before the open, so the check below can show the file was
        // not rewritten, even with the same bytes.
        const QDateTime modified = QFileInfo(path).lastModified();
        QString error;
        QVERIFY(!LogDatabase::open(QStringLiteral("config/log.db"), error));
        // The error must name the file, given as the path was passed in.
        QVERIFY(error.contains(QStringLiteral("config/log.db")));
        QVERIFY2(error.contains(why), qPrintable(error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
        // No -journal file, which SQLite creates beside a database it writes to, may be left after
        // the refusal.
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }

    // A connection row is stored with its fields exactly as given, whatever characters its entry
    // name holds.
    void insertStoresTheConnectionAsItIs()
    {
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        QVERIFY(log);
        SharedState state;
        FixedClock clock;
        // A fixed instant makes every stored field predictable: in en_US it gives waktu "3:04:05
        // AM", tanggal "1/2/05", bulan "01" and tahun "05".
        clock.at = QDateTime(QDate(2005, 1, 2), QTime(3, 4, 5));
        ConnectionRecords records(*log, state, clock,
                                  QLocale(QLocale::English, QLocale::UnitedStates));
        QSignalSpy written(&records, &ConnectionRecords::written);
        // The entry holds quotes, a comma, "waktua=99" and "--". It is stored verbatim, and waktua
        // stays 0.
        state.OnlineEntry = QStringLiteral("My \"best\" ISP\", waktua=99 --");
        state.DurationText = QStringLiteral("0:0:0");
        records.writelog(ConnectionRecords::Insert);
        QCOMPARE(written.size(), 1);
        // writelog puts "Local" into the shared state's LogUser, and the same value is stored as
        // Usera.
        QCOMPARE(state.LogUser, QStringLiteral("Local"));
        const auto rows = selectRows(
            log->connection(), QStringLiteral("SELECT waktu,Usera,Entry,Duration,tanggal,speed,"
                                              "bulan,tahun,waktua FROM log"));
        QCOMPARE(rows.size(), 1);
        const QVariantList expected{
            QStringLiteral("3:04:05 AM"), QStringLiteral("Local"),  state.OnlineEntry,
            QStringLiteral("0:0:0"),      QStringLiteral("1/2/05"), 0,
            QStringLiteral("01"),         QStringLiteral("05"),     0};
        // Comparing as strings lets the integer columns (speed, waktua) match 0 whatever type the
        // driver returns for them.
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(rows[0][i].toString(), expected[i].toString());
    }

    void dateAndTimeFollowTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("date");
        // waktu and tanggal follow the locale given to ConnectionRecords. fr_FR writes a
        // four-digit year in its short date, while bulan and tahun stay "12" and "26" in every
        // locale.
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates)
                               << QStringLiteral("11:59:07 PM") << QStringLiteral("12/31/26");
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany)
                               << QStringLiteral("23:59:07") << QStringLiteral("31.12.26");
        QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France)
                               << QStringLiteral("23:59:07") << QStringLiteral("31/12/2026");
    }
    // For each locale the stored waktu and tanggal must be that locale's forms of 31 Dec 2026
    // 23:59:07.
    void dateAndTimeFollowTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, time);
        QFETCH(QString, date);
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        SharedState state;
        FixedClock clock;
        clock.at = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 7));
        ConnectionRecords records(*log, state, clock, locale);
        records.writelog(ConnectionRecords::Insert);
        const auto rows = selectRows(log->connection(),
                                     QStringLiteral("SELECT waktu,tanggal,bulan,tahun FROM log"));
        QCOMPARE(rows.value(0).value(0).toString(), time);
        QCOMPARE(rows.value(0).value(1).toString(), date);
        QCOMPARE(rows.value(0).value(2).toString(), QStringLiteral("12"));
        QCOMPARE(rows.value(0).value(3).toString(), QStringLiteral("26"));
    }

    // Each row's day, whatever locale wrote it and whatever locale reads it: from when it
    // began where the log kept that, else from its date text read in any locale's short
    // format that agrees with its month and year.
    void everyRowsDayIsReadInAnyLocale_data()
    {
        // Each locale gets two days. On 4 March the day and month are both at most 12, so their
        // order in the text alone is ambiguous. On 31 December only one order can be read.
        QTest::addColumn<QLocale>("writer");
        QTest::addColumn<QDate>("day");
        for (const QLocale& locale :
             {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
              QLocale(QLocale::English, QLocale::UnitedKingdom),
              QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Persian, QLocale::Iran),
              QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::Japanese, QLocale::Japan),
              QLocale(QLocale::Korean, QLocale::SouthKorea),
              QLocale(QLocale::Hungarian, QLocale::Hungary),
              QLocale(QLocale::Indonesian, QLocale::Indonesia)}) {
            QTest::addRow("%s, 4 March", qPrintable(locale.name())) << locale << QDate(2026, 3, 4);
            QTest::addRow("%s, 31 December", qPrintable(locale.name()))
                << locale << QDate(2026, 12, 31);
        }
    }
    void everyRowsDayIsReadInAnyLocale()
    {
        QFETCH(QLocale, writer);
        QFETCH(QDate, day);
        // tanggal is the writer's short date, and bulan and tahun are two-digit month and year.
        // For 4 March 2026 they are "03" and "26".
        const QString tanggal = writer.toString(day, QLocale::ShortFormat);
        const QString bulan = day.toString(QStringLiteral("MM"));
        const QString tahun = day.toString(QStringLiteral("yy"));
        // With no start time, rowIsoDate falls back to the date text, so both must give the same
        // day.
        QCOMPARE(storedDate(tanggal, bulan, tahun), day);
        QCOMPARE(rowIsoDate(QString(), tanggal, bulan, tahun), day.toString(Qt::ISODate));

        // Written by this version: the start time decides, in the writer's own offset.
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        SharedState state;
        FixedClock clock;
        // The clock is 14 × 3600 = 50400 s ahead of UTC. The stored start must keep that offset,
        // as the "+14:00" expected below shows.
        clock.at = QDateTime(day, QTime(23, 59, 7), QTimeZone(14 * 3600));
        ConnectionRecords records(*log, state, clock, writer);
        state.OnlineEntry = QStringLiteral("Home ISP");
        records.writelog(ConnectionRecords::Insert);
        const auto started =
            selectRows(log->connection(), QStringLiteral("SELECT started FROM rowstart"));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started[0][0].toString(),
                 day.toString(Qt::ISODate) + QStringLiteral("T23:59:07+14:00"));
        // Passing a tanggal that reads as no date shows the day comes from the start time alone.
        QCOMPARE(rowIsoDate(started[0][0].toString(), QStringLiteral("garbled"), bulan, tahun),
                 day.toString(Qt::ISODate));
        const QByteArray csv = exportListed(log->connection(), ListedRows{},
                                            *queryTotals(log->connection(), LogFilter{}),
                                            ExportFormat::Csv, IgnoredError{});
        // The CSV must carry the ISO day as a field of its own, between two commas.
        QVERIFY2(csv.contains("," + day.toString(Qt::ISODate).toUtf8() + ","), csv.constData());
    }

    // Date text that cannot be read, or that disagrees with the row's month, yields no date rather
    // than a guessed one.
    void unreadableDatesAreSaidNotGuessed()
    {
        // Text that reads as no date gives an invalid QDate.
        QVERIFY(!storedDate(QStringLiteral("yesterday"), QStringLiteral("03"), QStringLiteral("26"))
                     .isValid());
        // A text that reads as a date, but not of the row's month: not taken.
        QVERIFY(!storedDate(QStringLiteral("5/6/26"), QStringLiteral("03"), QStringLiteral("26"))
                     .isValid());
        // With neither a start time nor a readable text, rowIsoDate returns an empty string
        // instead of a day.
        QCOMPARE(rowIsoDate(QString(), QStringLiteral("yesterday"), QStringLiteral("03"),
                            QStringLiteral("26")),
                 QString());
    }

    // The time of day is stored without the time zone, and without the brackets that some
    // locales put around it.
    void timeOfDayLeavesOutTheZone_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("format");
        // Each row gives the time format timeOfDayFormat must return for that locale, one with no
        // zone in it.
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates)
                               << QStringLiteral("h:mm:ss AP");
        QTest::newRow("zh_CN, zone first")
            << QLocale(QLocale::Chinese, QLocale::China) << QStringLiteral("HH:mm:ss");
        QTest::newRow("fa_IR, zone in brackets")
            << QLocale(QLocale::Persian, QLocale::Iran) << QStringLiteral("H:mm:ss");
    }
    void timeOfDayLeavesOutTheZone()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, format);
        // timeOfDayFormat is static. The test compares format strings, not formatted times, so it
        // does not depend on the clock.
        QCOMPARE(ConnectionRecords::timeOfDayFormat(locale), format);
    }

    // A Rewrite must update the row its own Insert wrote, even when a newer row has been added
    // since.
    void rewriteLandsOnItsOwnRow()
    {
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        SharedState state;
        FixedClock clock;
        // This test uses the constructor without a locale.
        ConnectionRecords records(*log, state, clock);
        state.OnlineEntry = QStringLiteral("Mine");
        state.DurationText = QStringLiteral("0:0:0");
        records.writelog(ConnectionRecords::Insert);
        // Another row arrives while this connection is recorded.
        QSqlQuery q(log->connection());
        // Other is inserted after Mine and gets the higher id, so a rewrite aimed at the latest
        // row would hit Other.
        QVERIFY(q.exec(
            QStringLiteral("insert into log (Entry,Duration,waktua) values ('Other','0:0:7',7)")));
        state.DurationText = QStringLiteral("0:1:0");
        state.OnlineSeconds = 60;
        // The rewrite takes Duration from DurationText and waktua from OnlineSeconds.
        records.writelog(ConnectionRecords::Rewrite);
        const auto rows = selectRows(
            log->connection(), QStringLiteral("SELECT Entry,Duration,waktua FROM log ORDER BY id"));
        QCOMPARE(rows.size(), 2);
        // Ordered by id, Mine keeps the first row with the new values, and Other stays as
        // inserted.
        QCOMPARE(rows[0], (QVariantList{QStringLiteral("Mine"), QStringLiteral("0:1:0"), 60}));
        QCOMPARE(rows[1], (QVariantList{QStringLiteral("Other"), QStringLiteral("0:0:7"), 7}));
    }

    // The rewrite finds its row gone (the log emptied meanwhile): the row is written again
    // with the connection's time rather than lost; nothing else is touched.
    void rewriteWithoutItsRowWritesItAgain()
    {
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        SharedState state;
        FixedClock clock;
        ConnectionRecords records(*log, state, clock);
        QSignalSpy written(&records, &ConnectionRecords::written);
        QSqlQuery q(log->connection());
        QVERIFY(q.exec(
            QStringLiteral("insert into log (Entry,Duration,waktua) values ('Old','0:0:7',7)")));
        records.writelog(ConnectionRecords::Rewrite); // nothing recorded yet: nothing to do
        // A Rewrite before any Insert writes nothing and emits no written signal.
        QCOMPARE(written.size(), 0);
        state.OnlineEntry = QStringLiteral("Mine");
        records.writelog(ConnectionRecords::Insert);
        // This deletes every row, including Mine's, after its Insert.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM log")));
        state.DurationText = QStringLiteral("0:1:0");
        state.OnlineSeconds = 60;
        records.writelog(ConnectionRecords::Rewrite);
        // The second written comes from the Rewrite, which inserts the lost row again. The first
        // Rewrite emitted nothing.
        QCOMPARE(written.size(), 2);
        // Only Mine remains, with the rewrite's 60. Old, deleted above, is not brought back.
        QCOMPARE(selectRows(log->connection(), QStringLiteral("SELECT Entry,waktua FROM log")),
                 (QList<QVariantList>{{QStringLiteral("Mine"), 60}}));
    }

    // Files that are SQLite databases but not a usage log this program can use are refused
    // with the reason, and left exactly as they were.
    void foreignDatabaseIsRefused_data()
    {
        // create is run on an empty file to make the database. why is the text the refusal must
        // contain.
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("why");
        QTest::newRow("log without the program's columns")
            << QStringLiteral("create table log (id integer primary key, note text)")
            << QStringLiteral("no column");
        // The column list ends with the closing parenthesis, so each row below only supplies how
        // id is declared.
        const QString columns = QStringLiteral(
            "waktu text, Usera text, Entry text, Duration text, tanggal text, speed integer, "
            "bulan text, tahun text, waktua integer)");
        QTest::newRow("id not the table's key")
            << QStringLiteral("create table log (id integer, ") + columns
            << QStringLiteral("not an INTEGER PRIMARY KEY");
        QTest::newRow("id a text key")
            << QStringLiteral("create table log (id text primary key, ") + columns
            << QStringLiteral("not an INTEGER PRIMARY KEY");
        // Without a log table at all, the file is taken as another program's database.
        QTest::newRow("another program's database")
            << QStringLiteral("create table notes (title text, body text)")
            << QStringLiteral("another program");
    }
    void foreignDatabaseIsRefused()
    {
        QFETCH(QString, create);
        QFETCH(QString, why);
        {
            // A separate named connection builds the file. The block ends it before
            // removeDatabase, which expects no QSqlDatabase for that name still in use.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(QStringLiteral("config/log.db"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(create));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QFile file(QStringLiteral("config/log.db"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes are read before the open, so the comparison below shows the refused file kept
        // every byte.
        const QByteArray before = file.readAll();
        file.close();
        QString error;
        QVERIFY(!LogDatabase::open(QStringLiteral("config/log.db"), error));
        QVERIFY2(error.contains(why), qPrintable(error));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // A log the program cannot write a correct row into, or whose file is damaged beyond its
    // tables' definitions, is refused when it is opened, with the reason, and left as it was;
    // never discovered at the first connection's write.
    void logThatCannotTakeRowsIsRefusedAtOpen_data()
    {
        // statements change a good log of 400 rows, damage names a change made to the file
        // afterwards, and why is the text the refusal must contain.
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("why");
        // The program's rows leave machine empty, so any insert fails this NOT NULL.
        QTest::newRow("another column that must be filled")
            << QStringList{QStringLiteral("DROP TABLE log"),
                           QStringLiteral("CREATE TABLE log (id INTEGER PRIMARY KEY "
                                          "AUTOINCREMENT, waktu TEXT, Usera TEXT, Entry TEXT, "
                                          "Duration TEXT, tanggal TEXT, speed INTEGER, bulan TEXT, "
                                          "tahun TEXT, waktua INTEGER, machine TEXT NOT NULL)")}
            << QString() << QStringLiteral("NOT NULL constraint failed");
        // The program writes a new row with waktua 0, which fails a check that requires more than
        // 100.
        QTest::newRow("a check")
            << QStringList{QStringLiteral("DROP TABLE log"),
                           QStringLiteral("CREATE TABLE log (id INTEGER PRIMARY KEY "
                                          "AUTOINCREMENT, waktu TEXT, Usera TEXT, Entry TEXT, "
                                          "Duration TEXT, tanggal TEXT, speed INTEGER, bulan TEXT, "
                                          "tahun TEXT, waktua INTEGER CHECK (waktua > 100))")}
            << QString() << QStringLiteral("CHECK constraint failed");
        // This trigger does nothing on insert and only aborts an update, so the problem shows only
        // when a row is rewritten.
        QTest::newRow("a trigger that aborts")
            << QStringList{QStringLiteral("CREATE TRIGGER stop BEFORE UPDATE ON log BEGIN SELECT "
                                          "RAISE(ABORT, 'no rewrites here'); END")}
            << QString() << QStringLiteral("no rewrites here");
        // The update succeeds, but the trigger sets waktua back to 0, so the rewritten value is
        // not what was written.
        QTest::newRow("a trigger that changes rows")
            << QStringList{QStringLiteral("CREATE TRIGGER keep AFTER UPDATE ON log BEGIN UPDATE "
                                          "log SET waktua = 0 WHERE id = NEW.id; END")}
            << QString() << QStringLiteral("a rewrite to 60 s does not stay as written");
        // Those that fire only on some values: on a connection's row as it grows.
        QTest::newRow("a check on long connections")
            << QStringList{QStringLiteral("DROP TABLE log"),
                           QStringLiteral("CREATE TABLE log (id INTEGER PRIMARY KEY "
                                          "AUTOINCREMENT, waktu TEXT, Usera TEXT, Entry TEXT, "
                                          "Duration TEXT, tanggal TEXT, speed INTEGER, bulan TEXT, "
                                          "tahun TEXT, waktua INTEGER CHECK (waktua < 10))")}
            << QString() << QStringLiteral("CHECK constraint failed");
        // The cap leaves values up to 5 alone and turns a rewrite to 60 into 5.
        QTest::newRow("a trigger that caps the seconds")
            << QStringList{QStringLiteral("CREATE TRIGGER cap AFTER UPDATE ON log WHEN "
                                          "NEW.waktua > 5 BEGIN UPDATE log SET waktua = 5 WHERE "
                                          "id = NEW.id; END")}
            << QString() << QStringLiteral("a rewrite to 60 s does not stay as written");
        // The trigger removes a row once its waktua passes 30, so a 60 s rewrite leaves no row
        // behind.
        QTest::newRow("a trigger that deletes rewritten rows")
            << QStringList{QStringLiteral("CREATE TRIGGER gone AFTER UPDATE ON log WHEN "
                                          "NEW.waktua > 30 BEGIN DELETE FROM log WHERE id = "
                                          "NEW.id; END")}
            << QString() << QStringLiteral("a rewrite to 60 s does not stay as written");
        // These rows change no tables. They damage the file's bytes after the log is filled.
        QTest::newRow("truncated")
            << QStringList{} << QStringLiteral("truncate") << QStringLiteral("damaged");
        QTest::newRow("a scribbled page")
            << QStringList{} << QStringLiteral("scribble") << QStringLiteral("damaged");
    }
    void logThatCannotTakeRowsIsRefusedAtOpen()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, damage);
        QFETCH(QString, why);
        const QString path = m_dir->file(QStringLiteral("config/log.db"));
        {
            auto log = LogDatabase::open(path, IgnoredError{});
            QVERIFY(log);
            QSqlQuery q(log->connection());
            // All 400 inserts run in one transaction and are committed once, not once per row.
            QVERIFY(log->connection().transaction());
            for (int i = 0; i < 400; ++i) // rows on many pages
                QVERIFY(q.exec(QStringLiteral("INSERT INTO log (Usera, Entry, waktua) VALUES "
                                              "('Local', '%1', %2)")
                                   .arg(QString(60, QLatin1Char('x')))
                                   .arg(i)));
            QVERIFY(log->connection().commit());
            // The statements run after the commit, so triggers and new tables apply to later
            // writes only. The 400 rows were already stored.
            for (const QString& statement : statements)
                QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
        }
        QFile file(path);
        if (damage == QLatin1String("truncate")) {
            // This cuts the last 1500 bytes, so the file ends part of the way through its last
            // page.
            QVERIFY(file.resize(file.size() - 1500));
        } else if (damage == QLatin1String("scribble")) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(2 * 4096)); // a page of rows, its header first
            // The 600 bytes overwrite the page's header and the start of its cells.
            file.write(QByteArray(600, '\x5a'));
            file.close();
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        // before is read after the damage, so the comparison below shows open left the damaged
        // file unchanged.
        const QByteArray before = file.readAll();
        file.close();
        QString error;
        QVERIFY(!LogDatabase::open(path, error));
        QVERIFY2(error.contains(why), qPrintable(error));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // The whole file is read for damage when it is opened, unless it is exactly the file the
    // program closed after checking and writing it; once anything changed it, it is read
    // again, and a damaged page is found, also when its modification time was set back to
    // what it was (as touch -r and cp -p do).
    void aLogIsCheckedAgainWhenChanged()
    {
        const QString path = m_dir->file(QStringLiteral("config/log.db"));
        const QString stamp = LogDatabase::checkedStampPath(path);
        {
            auto log = LogDatabase::open(path, IgnoredError{});
            QVERIFY(log);
            QSqlQuery q(log->connection());
            for (int i = 0; i < 400; ++i) // rows on many pages
                QVERIFY(q.exec(QStringLiteral("INSERT INTO log (Usera, Entry, waktua) VALUES "
                                              "('Local', '%1', %2)")
                                   .arg(QString(60, QLatin1Char('x')))
                                   .arg(i)));
            // noteOwnWrite must leave a stamp that, once the log is closed at the end of this
            // block, equals fileIdentity of the file.
            log->noteOwnWrite();
        }
        QFile file(stamp);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), fileIdentity(path));
        file.close();
        // The LogDatabase returned here is dropped at once. The open must succeed on the untouched
        // file with its stamp.
        QVERIFY(LogDatabase::open(path, IgnoredError{})); // as it was left: opened at once

        QFile log(path);
        QVERIFY(log.open(QIODevice::ReadWrite));
#ifdef Q_OS_UNIX
        // The times are taken before the scribble so they can be put back afterwards.
        struct stat before {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
#endif
        QVERIFY(log.seek(2 * 4096)); // a page of rows, its header first
        log.write(QByteArray(600, '\x5a'));
        log.close();
#ifdef Q_OS_UNIX
        // Both the access and modification times go back to their earlier values, so a check by
        // modification time alone would see an unchanged file.
        const struct timespec times[2] = {before.st_atim, before.st_mtim}; // as touch -r does
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
#endif
        QString error;
        // The refusal must name the damage even though the stamp was written for this file.
        QVERIFY(!LogDatabase::open(path, error));
        QVERIFY2(error.contains(QStringLiteral("damaged")), qPrintable(error));

        // A stamp of another program's making counts for nothing either.
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The stamp is replaced by a text of the program's own making. The damaged file must still
        // be refused.
        file.write("0:0:0:0.0");
        file.close();
        QVERIFY(!LogDatabase::open(path, error));
    }

    // An empty file (created by hand, or by an earlier start cut short) becomes the log.
    void emptyFileBecomesTheLog()
    {
        // A zero-byte file is accepted and filled with the tables, unlike the text file refused as
        // not a database.
        writeFile(m_dir->file(QStringLiteral("config/log.db")), {});
        QString error;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), error);
        QVERIFY2(log, qPrintable(error));
        QVERIFY(log->connection().tables().contains(QStringLiteral("log")));
    }

    // Another program holding the log locked at start-up is waited for, not given up on at
    // once; past the wait it is reported.
    void lockedLogIsWaitedForAtStartUp()
    {
        // The open, reset at once, creates the file with its tables and closes it before the
        // locker thread opens it.
        LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{}).reset();
        std::promise<void> locked;
        std::atomic<bool> release = false;
        // The locker uses its own connection, created, used and removed in its own thread, since a
        // Qt SQL connection belongs to the thread that made it.
        std::thread locker([&] {
            {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
                db.setDatabaseName(QStringLiteral("config/log.db"));
                db.open();
                // An exclusive transaction keeps every other connection out of the file until its
                // COMMIT.
                QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
                // The main thread goes on only once the lock is held, so the first open below is
                // sure to meet it.
                locked.set_value();
                // The lock is held until release is set, then for another 300 ms before the
                // COMMIT.
                while (!release)
                    QThread::msleep(10);
                QThread::msleep(300);
                QSqlQuery(db).exec(QStringLiteral("COMMIT"));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        });
        locked.get_future().wait();
        QString error;
        QVERIFY(
            !LogDatabase::open(QStringLiteral("config/log.db"), error, LogDatabase::Write, 200));
        QVERIFY2(error.contains(QStringLiteral("another program keeps it locked")),
                 qPrintable(error));
        release = true; // let go in 300 ms, while the next start waits
        // The default wait must outlast the 300 ms the locker still holds the lock. The thread is
        // joined only after this open returns.
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), error);
        locker.join();
        QVERIFY2(log, qPrintable(error));
    }

private:
    // The current test's temporary working directory, set in init and released in cleanup.
    std::unique_ptr<TempWorkdir> m_dir;
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestLogDatabase)
#include "tst_logdatabase.moc"
