// The settings file, the login autostart entry and its launcher, and the cost per hour.
#include "autostart_xdg.h"
#include "configstore.h"
#include "costsettings.h"
#include "datafolder.h"
#include "desktopentry.h"
#include "inifile.h"
#include "logdatabase.h"
#include "testsupport.h"

#include <QProcess>
#include <QtTest>

#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// contents and does not abort the check.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An autostart whose value cannot be read, as a registry value of another type.
class BrokenAutostart final : public Autostart {
public:
    // Always fails with a fixed message and no value, so a load that reads the autostart must hand
    // this error back instead of falling back to a default.
    std::optional<QString> read(QString& error) const override
    {
        error = QStringLiteral("Invalid data type for 'dialtally'");
        return std::nullopt;
    }
    bool write(const QString&, QString&) override { return true; }
    void remove() override {}
};

} // namespace

// Each test function gets a fresh temporary work folder and an XDG autostart rooted inside it,
// built in init and dropped in cleanup.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function, so no settings file or autostart entry
    // survives from one test to the next.
    void init()
    {
        m_dir = std::make_unique<TempWorkdir>();
        m_ini = QString::fromLatin1(settingsPath);
        // The autostart is rooted at the temporary "xdg" folder, so entries land in xdg/autostart
        // inside the work folder.
        m_autostart = xdgAutostart(m_dir->file(QStringLiteral("xdg")));
    }
    void cleanup()
    {
        // The autostart is released before the work folder it points into, so the folder is
        // removed last.
        m_autostart.reset();
        m_dir.reset();
    }

    // With no settings file yet, loading succeeds with every choice off and startWithSystem an
    // engaged false, and the first save creates the file.
    void firstSaveCreatesTheFile()
    {
        auto loaded = loadStartupChoices(m_ini, *m_autostart, IgnoredError{});
        QVERIFY(loaded);
        QCOMPARE(loaded->startWithSystem, std::optional<bool>(false));
        QVERIFY(!loaded->minimizedOnStartup && !loaded->tipOnStartup);
        QVERIFY(showMainWindowAtStartup(m_ini));
        QVERIFY(!showTipAtStartup(m_ini));

        QString error;
        // The arguments after the autostart are start with system, start minimized and show the
        // tip, then the folder whose launcher the autostart would run.
        QVERIFY(saveStartupChoices(m_ini, *m_autostart, false, true, false, m_dir->path(), error));
        // A new file gets a [general] section with CRLF line endings; true for minimized gives
        // startminimized=1 and false for the tip gives tipoftheday=0.
        QCOMPARE(readAll(m_ini), QByteArray("[general]\r\nstartminimized=1\r\ntipoftheday=0\r\n"));
        QVERIFY(!showMainWindowAtStartup(m_ini));
        QVERIFY(saveStartupChoices(m_ini, *m_autostart, false, false, true, m_dir->path(), error));
        QCOMPARE(readAll(m_ini), QByteArray("[general]\r\nstartminimized=0\r\ntipoftheday=1\r\n"));
        QVERIFY(showTipAtStartup(m_ini));
    }

    // Section and key names match without regard to case, and only the matched key's line is
    // rewritten.
    void handEditedFileKeepsItsOtherLines()
    {
        // Other lines stay byte for byte, also in another encoding than UTF-8 (Latin-1 here).
        writeFile(m_ini, "; my settings \xe9t\xe9\n[other]\nstartminimized=keep\n\n[GENERAL]\n"
                         "colour = blue\nStartMinimized = 2\n# note\n[last]\nx=\xff\xfe"
                         "1\n");
        auto loaded = loadStartupChoices(m_ini, *m_autostart, IgnoredError{});
        QVERIFY(!loaded->minimizedOnStartup);     // "2" is not "1" ...
        QVERIFY(!showMainWindowAtStartup(m_ini)); // ... nor "0": the window stays in the tray
        // Here the file uses LF line endings and has no tipoftheday key yet.
        QVERIFY(saveStartupChoices(m_ini, *m_autostart, false, false, true, m_dir->path(),
                                   IgnoredError{}));
        // StartMinimized = 2 becomes startminimized=0 in place, tipoftheday=1 is inserted right
        // after it and before the comment, and the LF endings and Latin-1 bytes elsewhere are
        // unchanged.
        QCOMPARE(readAll(m_ini),
                 QByteArray("; my settings \xe9t\xe9\n[other]\nstartminimized=keep\n\n"
                            "[GENERAL]\ncolour = blue\nstartminimized=0\ntipoftheday=1\n# note\n"
                            "[last]\nx=\xff\xfe"
                            "1\n"));
        // The same key in [other] still reads as keep, so lookups and edits stay within the named
        // section.
        QCOMPARE(
            ini::readValue(m_ini, QStringLiteral("other"), QStringLiteral("startminimized"), {}),
            QStringLiteral("keep"));
    }

    // Three ways to make config/config.ini unwritable: the folder is gone, the file name is taken
    // by a folder, or the folder denies writing.
    void unwritableFileIsReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no config folder") << QStringLiteral("missing");
        QTest::newRow("config.ini is a folder") << QStringLiteral("folder");
        QTest::newRow("read-only folder") << QStringLiteral("readonly");
    }
    // A failed settings write must end the save with the relative path in the message, before the
    // autostart step runs.
    void unwritableFileIsReported()
    {
        QFETCH(QString, kind);
        const QString config = m_dir->file(QStringLiteral("config"));
        if (kind == QStringLiteral("missing")) {
            QDir(config).removeRecursively();
        } else if (kind == QStringLiteral("folder")) {
            // A folder named config.ini inside config means the file cannot be opened for writing.
            QDir(config).mkpath(QStringLiteral("config.ini"));
        } else {
            // The superuser ignores the missing write bit, so this row could not fail the write
            // and is skipped.
            if (::geteuid() == 0)
                QSKIP("the superuser writes into read-only folders");
            QFile::setPermissions(config, QFile::ReadOwner | QFile::ExeOwner);
        }
        QString error;
        // Start with system is true here, so an autostart entry would appear if the save went on
        // past the failed write.
        QVERIFY(!saveStartupChoices(m_ini, *m_autostart, true, true, true, m_dir->path(), error));
        QCOMPARE(error, QStringLiteral("Unable to write to config/config.ini"));
        // The read yields an engaged value whose size is zero, meaning no entry was written.
        QVERIFY(!m_autostart->read(IgnoredError{})->size()); // the later steps were skipped
        // In the missing row the save must not recreate the config folder.
        QVERIFY(!QDir(config).exists() || kind != QStringLiteral("missing")); // never created
        // Write permission is restored so cleanup can delete the folder; in the missing row there
        // is nothing left to change.
        QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The entry is created on demand, rewritten in place for a new folder, deleted when turned
    // off, and read back as a checkbox state.
    void autostartEntryIsWrittenReadReplacedAndDeleted()
    {
        const QString entry = m_dir->file(QStringLiteral("xdg/autostart/dialtally.desktop"));
        QVERIFY(!QDir(m_dir->file(QStringLiteral("xdg"))).exists());
        // The folder contains a space, so the Exec line must quote the launcher path
        // folder/config/flink.
        QVERIFY(saveStartupChoices(m_ini, *m_autostart, true, false, false,
                                   QStringLiteral("/opt/dial tally"), IgnoredError{}));
        const QByteArray text = readAll(entry);
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("\nType=Application\n"));
        QVERIFY(text.contains("\nExec=\"/opt/dial tally/config/flink\"\n"));
        QCOMPARE(loadStartupChoices(m_ini, *m_autostart, IgnoredError{})->startWithSystem,
                 std::optional<bool>(true));

        // Saving again with another folder rewrites the same entry file instead of adding a second
        // one.
        QVERIFY(saveStartupChoices(m_ini, *m_autostart, true, false, false,
                                   QStringLiteral("/srv/other"), IgnoredError{}));
        // Reading the entry strips the quoting and returns the bare launcher path.
        QCOMPARE(*m_autostart->read(IgnoredError{}), QStringLiteral("/srv/other/config/flink"));
        QCOMPARE(QDir(m_dir->file(QStringLiteral("xdg/autostart"))).entryList(QDir::Files).size(),
                 1);

        // Turning the choice off deletes the entry, and turning it off again with no entry left
        // still succeeds.
        QVERIFY(saveStartupChoices(m_ini, *m_autostart, false, false, false, m_dir->path(),
                                   IgnoredError{}));
        QVERIFY(!QFile::exists(entry));
        QVERIFY(saveStartupChoices(m_ini, *m_autostart, false, false, false, m_dir->path(),
                                   IgnoredError{}));

        // An entry without a command leaves the box unchecked.
        writeFile(entry, "[Desktop Entry]\nType=Application\nExec=\n");
        QCOMPARE(loadStartupChoices(m_ini, *m_autostart, IgnoredError{})->startWithSystem,
                 std::optional<bool>(false));
    }

    // An autostart read error fails the whole load even though the settings file itself is
    // readable.
    void unreadableAutostartStopsTheLoad()
    {
        writeFile(m_ini, "[general]\nstartminimized=1\n");
        BrokenAutostart broken;
        QString error;
        QVERIFY(!loadStartupChoices(m_ini, broken, error));
        QCOMPARE(error, QStringLiteral("Invalid data type for 'dialtally'"));
    }

    // Each row pairs a launcher path with its Exec value: the path is wrapped in double quotes, a
    // quote, dollar or backslash inside gets a backslash, each backslash is then doubled again,
    // and % becomes %%.
    void execQuoting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/home/a/config/flink")
                               << QStringLiteral("\"/home/a/config/flink\"");
        QTest::newRow("space") << QStringLiteral("/a b/flink") << QStringLiteral("\"/a b/flink\"");
        // Worked example: /a"$b/flink becomes "/a\\"\\$b/flink" in the file, because the escaping
        // backslash before " and $ is itself doubled.
        QTest::newRow("quote and dollar")
            << QStringLiteral("/a\"$b/flink") << QStringLiteral("\"/a\\\\\"\\\\$b/flink\"");
        QTest::newRow("percent") << QStringLiteral("/100%/flink")
                                 << QStringLiteral("\"/100%%/flink\"");
        // A single backslash is escaped once inside the quotes and that pair is doubled again,
        // giving four in a row.
        QTest::newRow("backslash")
            << QStringLiteral("/a\\b/flink") << QStringLiteral("\"/a\\\\\\\\b/flink\"");
    }
    // Both directions are checked, so every row must also parse back to exactly the path it came
    // from.
    void execQuoting()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(desktopExecFor(program), exec);
        QCOMPARE(programOfDesktopExec(exec), program);
    }

    // The launcher script copied from the sources must change into its own data folder and start
    // build/dialtally there with the arguments passed through.
    void launcherStartsTheProgramInItsDataFolder()
    {
        // A data folder moved somewhere new, with a stand-in program that reports where it runs.
        const QString data = m_dir->file(QStringLiteral("moved data"));
        QDir().mkpath(data + QStringLiteral("/config"));
        QDir().mkpath(data + QStringLiteral("/build"));
        QVERIFY(QFile::copy(QStringLiteral(DIALTALLY_SOURCE_DIR "/config/flink"),
                            data + QStringLiteral("/config/flink")));
        // A shell script at build/dialtally prints its working folder and then its arguments,
        // which is what the output is compared against.
        writeFile(data + QStringLiteral("/build/dialtally"), "#!/bin/sh\npwd\necho \"$@\"\n");
        QFile::setPermissions(data + QStringLiteral("/build/dialtally"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess p;
        // Starting from the temporary folder means the launcher cannot rely on being run from its
        // data folder.
        p.setWorkingDirectory(QDir::tempPath());
        p.start(data + QStringLiteral("/config/flink"),
                {QStringLiteral("--ras"), QStringLiteral("ppp")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        // The expected output is the data folder's canonical path on one line, then --ras ppp on
        // the next.
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 QFileInfo(data).canonicalFilePath() + QStringLiteral("\n--ras ppp\n"));
    }

    // Accepted text is stored trimmed, empty text becomes 0, only a point separates decimals, and
    // values from 100000000 up, negatives other than -0, grouping and exponents are refused.
    void costValidation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("decimal") << QStringLiteral("12345.98") << QStringLiteral("12345.98");
        QTest::newRow("integer") << QStringLiteral("1000") << QStringLiteral("1000");
        QTest::newRow("spaces around") << QStringLiteral("  7.5 ") << QStringLiteral("7.5");
        QTest::newRow("tab and newline") << QStringLiteral("\t3\n") << QStringLiteral("3");
        QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("0");
        QTest::newRow("only spaces") << QStringLiteral("   ") << QStringLiteral("0");
        QTest::newRow("leading point") << QStringLiteral(".5") << QStringLiteral(".5");
        QTest::newRow("comma decimal") << QStringLiteral("12345,98") << QStringLiteral("");
        QTest::newRow("grouping") << QStringLiteral("12,345.98") << QStringLiteral("");
        QTest::newRow("two points") << QStringLiteral("1.2.3") << QStringLiteral("");
        QTest::newRow("exponent") << QStringLiteral("1e3") << QStringLiteral("");
        QTest::newRow("word") << QStringLiteral("cheap") << QStringLiteral("");
        QTest::newRow("inner space") << QStringLiteral("12 345") << QStringLiteral("");
        QTest::newRow("huge") << QStringLiteral("9999999999999999999") << QStringLiteral("");
        QTest::newRow("highest price")
            << QStringLiteral("99999999.9999") << QStringLiteral("99999999.9999");
        QTest::newRow("beyond the highest price")
            << QStringLiteral("100000000") << QStringLiteral("");
        QTest::newRow("what the money type once took")
            << QStringLiteral("99999999999999.9999") << QStringLiteral("");
        QTest::newRow("below zero") << QStringLiteral("-5") << QStringLiteral("");
        QTest::newRow("minus zero") << QStringLiteral("-0") << QStringLiteral("-0");
    }
    // Each row runs under a US and a German default locale, so the result must not depend on the
    // locale's decimal separator.
    void costValidation()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany)}) {
            QLocale::setDefault(locale);
            const std::optional<QString> result = test_number(text);
            QCOMPARE(result.has_value(), !stored.isEmpty());
            if (result)
                QCOMPARE(*result, stored);
        }
        // The default locale is reset to C so later tests do not inherit German number formatting.
        QLocale::setDefault(QLocale::c());
        QVERIFY(invalidNumberMessage().startsWith(
            QStringLiteral(" Not a valid number format ,\n please use plain")));
    }

    // Writing a cost for an entry that already has one replaces it, so each entry keeps a single
    // row in harga.
    void savingAnEntryTwiceKeepsOneRow()
    {
        // The log database is opened at a path relative to the current folder, which is the
        // temporary work folder here.
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        // An entry with no row reads as 0.
        QCOMPARE(showcost(log->connection(), QStringLiteral("Home")), QStringLiteral("0"));
        QVERIFY(writecost(log->connection(), QStringLiteral("Home"), QStringLiteral("1000")));
        QVERIFY(writecost(log->connection(), QStringLiteral("Home"), QStringLiteral("12345.98")));
        // An entry name with double quotes is stored and returned as typed.
        QVERIFY(writecost(log->connection(), QStringLiteral("Say \"hi\""), QStringLiteral("5")));
        // Home has one row holding the later price, and harga comes back as a double rather than
        // text.
        QCOMPARE(selectRows(log->connection(),
                            QStringLiteral("SELECT entry, harga FROM harga ORDER BY entry")),
                 (QList<QVariantList>{{QStringLiteral("Home"), 12345.98},
                                      {QStringLiteral("Say \"hi\""), 5.0}}));
        QCOMPARE(showcost(log->connection(), QStringLiteral("Home")), QStringLiteral("12345.98"));
        // The stored text computes as the number typed.
        QCOMPARE(selectRows(log->connection(),
                            QStringLiteral("SELECT harga * 2 FROM harga WHERE entry = 'Home'"))
                     .value(0)
                     .value(0)
                     .toDouble(),
                 24691.96);
    }

    // Where the program keeps its data: --data, the user's data folder for the installed
    // program, else the current folder.
    void dataFolderChoice_data()
    {
        // The --data value, or empty when the option is absent.
        QTest::addColumn<QString>("option");
        // Whether the program sits in usr/bin with shipped texts under usr/share/dialtally.
        QTest::addColumn<bool>("installed");
        // Expected data folder, relative to the work folder.
        QTest::addColumn<QString>("folder");
        // Whether a shipped file missing from the data folder, iklan.cfg here, is copied in.
        QTest::addColumn<bool>("copies");
        QTest::addColumn<QString>("texts");     // where the shipped texts are; empty: as installed
        QTest::newRow("from the source folder") // its own texts, where they are
            << QString() << false << QStringLiteral("cwd") << true << QStringLiteral("cwd");
        QTest::newRow("installed")
            << QString() << true << QStringLiteral("home/dialtally") << true << QString();
        QTest::newRow("--data, installed")
            << QStringLiteral("mine") << true << QStringLiteral("cwd/mine") << true << QString();
        QTest::newRow("--data, from the source folder")
            << QStringLiteral("mine") << false << QStringLiteral("cwd/mine") << true
            << QStringLiteral("cwd");
        // Started from another folder: the texts of the build's source folder (the program in
        // build/) or of the unpacked folder (the program beside config/).
        QTest::newRow("--data, the build started from elsewhere")
            << QStringLiteral("mine") << false << QStringLiteral("cwd/mine") << true
            << QStringLiteral("usr");
        QTest::newRow("--data, the unpacked folder started from elsewhere")
            << QStringLiteral("mine") << false << QStringLiteral("cwd/mine") << true
            << QStringLiteral("usr/bin");
    }
    void dataFolderChoice()
    {
        QFETCH(QString, option);
        QFETCH(bool, installed);
        QFETCH(QString, folder);
        QFETCH(bool, copies);
        QFETCH(QString, texts);
        // Inside the work folder, cwd is the current folder, usr is the install prefix with the
        // program in usr/bin, and home is the user's home.
        const QString root = m_dir->path();
        QDir().mkpath(root + QStringLiteral("/cwd"));
        const QString prefix = root + QStringLiteral("/usr");
        QDir().mkpath(prefix + QStringLiteral("/bin"));
        // An installed program keeps its shipped texts under prefix/share/dialtally/config.
        if (installed) {
            writeFile(prefix + QStringLiteral("/share/dialtally/config/tip.cfg"), "shipped\n#\n");
            writeFile(prefix + QStringLiteral("/share/dialtally/config/iklan.cfg"), "ad\n#\n");
        } else {
            // The source folder: its shipped texts beside the log and settings of its own.
            writeFile(root + u'/' + texts + QStringLiteral("/config/tip.cfg"), "shipped\n#\n");
            writeFile(root + u'/' + texts + QStringLiteral("/config/iklan.cfg"), "ad\n#\n");
            writeFile(root + u'/' + texts + QStringLiteral("/config/log.db"), "its own log");
        }
        // The arguments are the --data value, the program's folder, the home folder and the
        // current folder.
        const DataFolderChoice choice =
            chooseDataFolder(option, prefix + QStringLiteral("/bin"),
                             root + QStringLiteral("/home"), root + QStringLiteral("/cwd"));
        QCOMPARE(choice.folder, root + u'/' + folder);
        // The user's own files are never overwritten; missing shipped ones are copied in.
        writeFile(root + u'/' + folder + QStringLiteral("/config/tip.cfg"), "mine\n#\n");
        const QString before = QDir::currentPath();
        // Entering the folder makes it current and copies in only the shipped files it lacks.
        QVERIFY(enterDataFolder(choice, IgnoredError{}));
        QCOMPARE(QDir::currentPath(), QFileInfo(root + u'/' + folder).canonicalFilePath());
        QCOMPARE(readAll(QStringLiteral("config/tip.cfg")), QByteArray("mine\n#\n"));
        QCOMPARE(QFile::exists(QStringLiteral("config/iklan.cfg")), copies);
        // Only when the data folder is the source folder itself may a log.db be there, since that
        // log is its own.
        if (QDir::currentPath() != QFileInfo(root + QStringLiteral("/cwd")).canonicalFilePath())
            QVERIFY(!QFile::exists(QStringLiteral("config/log.db"))); // never another's log
        // The previous current folder is restored so later tests start where they expect.
        QDir::setCurrent(before);
    }

    // The help file: the data folder's own, else the one beside the program (a build or an
    // unpacked folder), else the installed one.
    void helpFileIsFound_data()
    {
        // The places, relative to the work folder, that hold a copy of the help file.
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("found");
        // With no copy anywhere the data folder's path is still returned.
        QTest::newRow("none") << QStringList{} << QStringLiteral("data");
        QTest::newRow("in the data folder")
            << QStringList{QStringLiteral("data"), QStringLiteral("usr/bin"),
                           QStringLiteral("usr/share/dialtally")}
            << QStringLiteral("data");
        QTest::newRow("beside the program")
            << QStringList{QStringLiteral("usr/bin"), QStringLiteral("usr/share/dialtally")}
            << QStringLiteral("usr/bin");
        QTest::newRow("installed") << QStringList{QStringLiteral("usr/share/dialtally")}
                                   << QStringLiteral("usr/share/dialtally");
    }
    // findHelpFile takes the data folder and the program folder, and the installed location is
    // share/dialtally beside the program folder's parent.
    void helpFileIsFound()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, found);
        const QString root = m_dir->path() + u'/';
        // Each copy lives in a "dialtally help" subfolder of its place.
        for (const QString& place : present)
            writeFile(root + place + QStringLiteral("/dialtally help/dialtally.chm"), "ITSF");
        // The program folder exists in every row, even when it holds no help file.
        QDir().mkpath(root + QStringLiteral("usr/bin"));
        QCOMPARE(findHelpFile(root + QStringLiteral("data"), root + QStringLiteral("usr/bin")),
                 root + found + QStringLiteral("/dialtally help/dialtally.chm"));
    }

private:
    // Owns the temporary work folder and is recreated before each test.
    std::unique_ptr<TempWorkdir> m_dir;
    QString m_ini;
    std::unique_ptr<Autostart> m_autostart;
};

// Runs every test slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
