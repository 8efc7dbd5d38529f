// The dial-up probe over the simulated service: listings, limits, events and state texts.
#include "dialup.h"
#include "rasbackend.h"
#ifndef Q_OS_WIN
#include "pppras.h"
#endif
#include "simras.h"
#include "testsupport.h"

#include <QtTest>

#ifndef Q_OS_WIN
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

struct Connection {
    std::int32_t handle;
    std::int32_t state;
    QString text;
    QString entry, deviceType, deviceName;
};

// Collects what the probe reports through its two handlers, so a test can check content and order
// after a listing call; only calls made after attach are recorded. The handlers keep this
// Recorder's address, so the probe must not report after the Recorder is gone.
struct Recorder {
    QStringList entryEvents;
    QList<QByteArray> rawEntryArrays;
    QList<Connection> connections;

    void attach(TDialUp& probe)
    {
        probe.OnEntryGet = [this](TDialUp*, const TDialUp::EntryNameArray& name) {
            entryEvents << ras::fieldText(name);
            // The whole fixed array is kept, bytes after the name included, since sizeof of the
            // array reference is its full size; longestNameFillsTheWholeArray reads 257 here.
            rawEntryArrays << QByteArray(name, sizeof name);
        };
        probe.OnActiveConnection = [this](TDialUp*, std::int32_t handle, ras::RASCONNSTATUSA status,
                                          const QString& text, const TDialUp::EntryNameArray& entry,
                                          const TDialUp::DeviceTypeArray& type,
                                          const TDialUp::DeviceNameArray& device) {
            // Only rasconnstate is kept from the status; the text, entry and device fields come as
            // passed, turned to QString by ras::fieldText.
            connections << Connection{handle,
                                      status.rasconnstate,
                                      text,
                                      ras::fieldText(entry),
                                      ras::fieldText(type),
                                      ras::fieldText(device)};
        };
    }
};

} // namespace

class TestDialUp : public QObject {
    Q_OBJECT

private slots:
    // Each test starts from a fresh folder, a SimFile naming dialup.sim in it with no records, and
    // a probe that owns a SimRasApi reading that path.
    void init()
    {
        m_dir = std::make_unique<TempWorkdir>();
        // Nothing is written until rewrite, so a test that lists before rewriting sees no file at
        // all.
        m_sim = SimFile{m_dir->file(QStringLiteral("dialup.sim")), {}};
        m_probe = std::make_unique<TDialUp>(std::make_unique<ras::SimRasApi>(m_sim.path));
    }
    void cleanup()
    {
        // The probe goes first, then the folder holding the file its service reads.
        m_probe.reset();
        m_dir.reset();
    }

    void emptyOrMissingPhoneBookListsNothing()
    {
        Recorder r;
        r.attach(*m_probe);
        // A missing phone book is not an error: the listing returns 0 and reports nothing.
        QCOMPARE(m_probe->GetEntries(), 0); // no file at all
        m_sim.rewrite();                    // an empty file
        QCOMPARE(m_probe->GetEntries(), 0);
        QVERIFY(m_probe->Entries().isEmpty());
        QVERIFY(r.entryEvents.isEmpty());
        QCOMPARE(m_probe->GetActiveConnections(), 0);
        QVERIFY(r.connections.isEmpty());
    }

    // Editors that save UTF-8 with a byte-order mark: the first line still counts.
    void byteOrderMarkBeforeTheFirstLineIsSkipped()
    {
        // The literal is split so that the "e" of "entry" is not read as one more hex digit of the
        // escape before it.
        writeFile(m_sim.path, "\xEF\xBB\xBF"
                              "entry\tHome ISP\nentry\tWork\n");
        QCOMPARE(m_probe->GetEntries(), 0);
        QCOMPARE(m_probe->Entries(),
                 (QStringList{QStringLiteral("Home ISP"), QStringLiteral("Work")}));
    }

    // A phone book or connection list larger than the first buffer: the buffer grows to what
    // the service asks for, and every record is listed, in order.
    void listingsOfAnySizeAreWhole_data()
    {
        // 100 records fill the first buffer exactly, 101 needs one growth, and 250 needs the
        // buffer to grow past several records.
        QTest::addColumn<int>("records");
        QTest::newRow("as many as the first buffer holds") << 100;
        QTest::newRow("one more") << 101;
        QTest::newRow("250") << 250;
    }
    void listingsOfAnySizeAreWhole()
    {
        QFETCH(int, records);
        Recorder r;
        r.attach(*m_probe);
        // Record i adds entry "isp i" and a connection with handle i + 1 in state 8192, so with
        // 101 records the last handle is 101 and its entry "isp 100".
        for (int i = 0; i < records; ++i)
            m_sim.entry("isp " + QByteArray::number(i))
                .conn(i + 1, 8192, "isp " + QByteArray::number(i));
        m_sim.rewrite();
        QCOMPARE(m_probe->GetEntries(), 0);
        QCOMPARE(m_probe->Entries().size(), records);
        // The handler sees each entry once, in the same order as the list Entries returns.
        QCOMPARE(r.entryEvents, m_probe->Entries());
        QCOMPARE(m_probe->Entries().first(), QStringLiteral("isp 0"));
        QCOMPARE(m_probe->Entries().last(), QStringLiteral("isp %1").arg(records - 1));
        QCOMPARE(m_probe->GetActiveConnections(), 0);
        QCOMPARE(r.connections.size(), records);
        QCOMPARE(r.connections.last().handle, records);
        QCOMPARE(r.connections.last().entry, QStringLiteral("isp %1").arg(records - 1));

        // Listed again, fewer: only those, from the grown buffer.
        r.connections.clear();
        // After clear, only the one connection written next is in the file; a single report with
        // handle 7 shows nothing is left over from the longer listing before.
        m_sim.clear();
        m_sim.conn(7, 8192, "isp 7").rewrite();
        QCOMPARE(m_probe->GetActiveConnections(), 0);
        QCOMPARE(r.connections.size(), 1);
        QCOMPARE(r.connections.first().handle, 7);
    }

    // A service that needs more each time it is asked is asked a few times, not for ever, and
    // its error is what the listing returns.
    void everGrowingListingGivesUp()
    {
        // A service that never has enough room: each call raises the size asked for by one record
        // and returns ERROR_BUFFER_TOO_SMALL with no records.
        struct Growing final : ras::RasApi {
            int asked = 0;
            std::uint32_t grow(std::uint32_t* lpcb, std::uint32_t* count, std::size_t record)
            {
                ++asked;
                *lpcb += std::uint32_t(record);
                *count = 0;
                return ras::ERROR_BUFFER_TOO_SMALL;
            }
            std::uint32_t RasEnumEntriesA(const char*, const char*, ras::RASENTRYNAMEA*,
                                          std::uint32_t* lpcb, std::uint32_t* count) override
            {
                return grow(lpcb, count, sizeof(ras::RASENTRYNAMEA));
            }
            std::uint32_t RasEnumConnectionsA(ras::RASCONNA*, std::uint32_t* lpcb,
                                              std::uint32_t* count) override
            {
                return grow(lpcb, count, sizeof(ras::RASCONNA));
            }
            std::uint32_t RasGetConnectStatusA(std::int32_t, ras::RASCONNSTATUSA*) override
            {
                return 0;
            }
            std::uint32_t RasGetErrorStringA(std::uint32_t, char*, std::uint32_t) override
            {
                return 0;
            }
        };
        auto api = std::make_unique<Growing>();
        Growing* growing = api.get();
        TDialUp probe(std::move(api));
        // The listing gives up and returns the service's own error, which here is the value
        // Growing returns, and keeps no entries.
        QCOMPARE(probe.GetEntries(), 603);
        QVERIFY(probe.Entries().isEmpty());
        // Four requests in all for one listing, the first and three retries with the grown size.
        QCOMPARE(growing->asked, 4);
        // Reset so that the connections listing is counted on its own.
        growing->asked = 0;
        QCOMPARE(probe.GetActiveConnections(), 603);
        QCOMPARE(growing->asked, 4);
    }

    void entriesFillWithoutAHandler()
    {
        // Duplicate names are kept as they come: "One" is listed twice.
        m_sim.entry("One").entry("One").entry("Two").rewrite();
        QCOMPARE(m_probe->GetEntries(), 0);
        QCOMPARE(m_probe->Entries(), (QStringList{QStringLiteral("One"), QStringLiteral("One"),
                                                  QStringLiteral("Two")}));
        // With no handler attached, listing connections still succeeds and returns 0.
        m_sim.conn(1, 8192, "One").rewrite();
        QCOMPARE(m_probe->GetActiveConnections(), 0);
    }

    void longestNameFillsTheWholeArray()
    {
        Recorder r;
        r.attach(*m_probe);
        // A 256-byte name fills the 257-byte field with room left for the closing zero; the
        // 300-byte name is cut to 256.
        const QByteArray name(256, 'n');
        m_sim.entry(name).entry(QByteArray(300, 'x')).rewrite();
        QCOMPARE(m_probe->GetEntries(), 0);
        QCOMPARE(m_probe->Entries().first().toUtf8(), name);
        QCOMPARE(r.rawEntryArrays.first().size(), 257);
        QCOMPARE(r.rawEntryArrays.first().left(256), name);
        QCOMPARE(r.rawEntryArrays.first().at(256), '\0');
        QCOMPARE(m_probe->Entries().at(1).size(), 256); // a longer name is cut to the field
    }

    void multiByteNamesAreCutOnACharacterBoundary()
    {
        // 255 ASCII bytes plus the two bytes of "é" make 257, one over the 256 allowed; cutting at
        // byte 256 would split the character, so the whole of it is dropped, leaving 255 bytes.
        const QByteArray name = QByteArray(255, 'a') + "\xc3\xa9"; // 257 bytes ending in "é"
        m_sim.entry(name).rewrite();
        QCOMPARE(m_probe->GetEntries(), 0);
        QCOMPARE(m_probe->Entries().first().toUtf8(), QByteArray(255, 'a'));
    }

    void connectionsAreReportedInOrder()
    {
        Recorder r;
        r.attach(*m_probe);
        // State 8192 gives "Connected" and state 2 "Connecting device"; the device type and name
        // are those the simulated service reports for each connection.
        m_sim.conn(7, 8192, "First").conn(9, 2, "Second").rewrite();
        QCOMPARE(m_probe->GetActiveConnections(), 0);
        QCOMPARE(r.connections.size(), 2);
        QCOMPARE(r.connections[0].handle, 7);
        QCOMPARE(r.connections[0].entry, QStringLiteral("First"));
        QCOMPARE(r.connections[0].text, QStringLiteral("Connected"));
        QCOMPARE(r.connections[0].deviceType, QStringLiteral("modem"));
        QCOMPARE(r.connections[0].deviceName, QStringLiteral("Test Modem"));
        QCOMPARE(r.connections[1].handle, 9);
        QCOMPARE(r.connections[1].text, QStringLiteral("Connecting device"));
    }

    void errorCodeGivesTheSystemsText()
    {
        Recorder r;
        r.attach(*m_probe);
        // A connection with error code 691 gets the service's text for that code in place of its
        // state text.
        m_sim.conn(1, 8192, "Dial", 691).raw("errortext\t691\tAccess was denied.").rewrite();
        QCOMPARE(m_probe->GetActiveConnections(), 0);
        QCOMPARE(r.connections.first().text, QStringLiteral("Access was denied."));
        // An error code without a text gives an empty text, never stale bytes.
        m_sim.clear();
        // Code 777 has no errortext line in the file.
        m_sim.conn(1, 8192, "Dial", 777).rewrite();
        r.connections.clear();
        m_probe->GetActiveConnections();
        QCOMPARE(r.connections.first().text, QString());
    }

    void failingEnumerationReportsItsCode()
    {
        Recorder r;
        r.attach(*m_probe);
        // The fail lines make each listing return its code, 625 for entries and 5 for connections;
        // the entry and connection also written are then not reported at all.
        m_sim.entry("A").conn(1, 8192, "A").raw("fail\tentries\t625").raw("fail\tconnections\t5");
        m_sim.rewrite();
        QCOMPARE(m_probe->GetEntries(), 625);
        QVERIFY(m_probe->Entries().isEmpty());
        QCOMPARE(m_probe->GetActiveConnections(), 5);
        QVERIFY(r.entryEvents.isEmpty());
        QVERIFY(r.connections.isEmpty());
    }

    // Rows probe the edges of each range: 0 to 21 have texts while 22 and 23 do not, 0x1000 to
    // 0x1003 have texts and 0x1004 is past them, 0x2000 and 0x2001 have texts, and a negative
    // state has none.
    void stateTexts_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("english");
        QTest::newRow("open port") << 0 << QStringLiteral("Opening port");
        QTest::newRow("authenticate") << 5 << QStringLiteral("Start authenticating");
        QTest::newRow("start authentication") << 19 << QStringLiteral("Start authentication");
        QTest::newRow("logon network") << 21 << QStringLiteral("Logging on network");
        QTest::newRow("sub-entry connected") << 22 << QString();
        QTest::newRow("sub-entry disconnected") << 23 << QString();
        QTest::newRow("interactive") << 0x1000 << QStringLiteral("Interactive");
        QTest::newRow("password expired") << 0x1003 << QStringLiteral("Password expired");
        QTest::newRow("after the table") << 0x1004 << QString();
        QTest::newRow("connected") << 0x2000 << QStringLiteral("Connected");
        QTest::newRow("disconnected") << 0x2001 << QStringLiteral("Disconnected");
        QTest::newRow("negative") << -1 << QString();
    }
    void stateTexts()
    {
        QFETCH(int, state);
        QFETCH(QString, english);
        QCOMPARE(m_probe->StatusText(state, 0), english);
        // The Czech texts are checked only for being present exactly where the English ones are;
        // the next test gets a new probe from init, so the language does not carry over.
        m_probe->Language = TDialUp::Czech;
        QCOMPARE(m_probe->StatusText(state, 0).isEmpty(), english.isEmpty());
    }

    void backendChoice_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("chosen");
        // The option comes before the environment, which comes before the default spec.
        QTest::newRow("option wins")
            << QStringLiteral("sim:a") << QStringLiteral("sim:b") << QStringLiteral("sim:a");
        QTest::newRow("environment")
            << QStringLiteral("") << QStringLiteral("ppp:/x") << QStringLiteral("ppp:/x");
        QTest::newRow("default") << QStringLiteral("") << QStringLiteral("")
                                 << ras::defaultBackendSpec();
    }
    void backendChoice()
    {
        QFETCH(QString, option);
        QFETCH(QString, environment);
        QFETCH(QString, chosen);
        QCOMPARE(ras::chooseBackendSpec(option, environment), chosen);
    }

    void unknownBackendIsRefused_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::newRow("word") << QStringLiteral("modem");
        QTest::newRow("sim without file") << QStringLiteral("sim:");
        QTest::newRow("ppp without root") << QStringLiteral("ppp:");
        QTest::newRow("empty") << QStringLiteral("");
    }
    void unknownBackendIsRefused()
    {
        QFETCH(QString, spec);
        QString error;
        // Each malformed spec gives no backend and an error naming it unknown.
        QVERIFY(!ras::createBackend(spec, error));
        QVERIFY(error.contains(QStringLiteral("unknown dial-up backend")));
        // A sim path that does not exist is still accepted: only the spec's form is checked here.
        QVERIFY(ras::createBackend(QStringLiteral("sim:x"), error));
        QVERIFY(ras::createBackend(QStringLiteral("ppp:/tmp/root"), error));
    }

#ifndef Q_OS_WIN
    // A system bus that takes the connection and never answers (its daemon stopped), or none
    // at all: the default backend reads pppd's interfaces at once instead of waiting for it
    // without end, and NetworkManager's asked for by name says it cannot be reached.
    void systemBusThatDoesNotAnswerIsNotWaitedFor_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("a bus that never answers") << true;
        QTest::newRow("no bus") << false;
    }
    void systemBusThatDoesNotAnswerIsNotWaitedFor()
    {
        QFETCH(bool, listening);
        const QByteArray path = QFile::encodeName(m_dir->file(QStringLiteral("bus")));
        // The socket is bound at the path only in the listening row; otherwise nothing is there
        // and the bus address leads nowhere.
        const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(silent >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The terminating zero comes from the zeroed address, so the path must be shorter than
        // sun_path.
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (listening) {
            QCOMPARE(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            // A backlog of 4 lets a client connect, but nothing ever accepts or answers it.
            QCOMPARE(::listen(silent, 4), 0); // connections wait in the queue, unanswered
        }
        // The old value is kept so it can be put back once the backends are tried.
        const QByteArray before = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + path);
        QString error;
        auto chosen = ras::createBackend(QStringLiteral("auto"), error);
        // The automatic choice falls back to the pppd backend rather than failing or waiting.
        QVERIFY(dynamic_cast<ras::PppRasApi*>(chosen.get()));
        QVERIFY(!ras::createBackend(QStringLiteral("nm"), error));
        QVERIFY2(error.startsWith(QStringLiteral("NetworkManager cannot be reached: ")),
                 qPrintable(error));
        // The error tells the two cases apart: a bus that takes the connection but is silent, and
        // no bus at all.
        QVERIFY2(error.contains(listening ? QStringLiteral("does not answer")
                                          : QStringLiteral("no system bus")),
                 qPrintable(error));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", before);
        ::close(silent);
    }
#endif

private:
    std::unique_ptr<TempWorkdir> m_dir;
    SimFile m_sim;
    std::unique_ptr<TDialUp> m_probe;
};

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestDialUp)
#include "tst_dialup.moc"
