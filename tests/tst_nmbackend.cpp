// The NetworkManager backend against python-dbusmock's NetworkManager template on a private
// bus: the phone-book, a connection's life, NetworkManager missing and a bus that stops
// answering.
#include "connectionrecords.h"
#include "dialup.h"
#include "logdatabase.h"
#include "nmras.h"
#include "pppras.h"
#include "rasbackend.h"
#include "testsupport.h"
#include "tracker.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

// Passed to every NmRasApi as its timeout, and the bound busStopsAnswering holds the calls to: a
// poll must return in under this many milliseconds, and GetEntries in under three times it.
constexpr int timeoutMs = 400;

// A private bus, started once, and a NetworkManager mock on it for each test.
class MockBus {
public:
    // Empty when it could start, else why not.
    QString start()
    {
        // Checks for the interpreter and an importable dbusmock before anything else, so the
        // returned reason can skip the whole test case instead of failing it.
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ||
            QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0)
            return QStringLiteral("python3-dbusmock is not installed");
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        // --nofork keeps the daemon as this QProcess's own child so the destructor's kill reaches
        // it, and --print-address=1 writes the bus address to standard output, which is read
        // below.
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        m_daemon.start();
        // waitForReadyRead waits for that address line; without it readLine could return nothing
        // and every later connection would have an empty address.
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return QStringLiteral("dbus-daemon cannot be started");
        address = QString::fromUtf8(m_daemon.readLine().trimmed());
        return {};
    }
    // The mock goes down first so it never outlives the bus it is registered on.
    ~MockBus()
    {
        stopMock();
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    void startMock()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables name the private bus, so the mock lands there whichever bus it registers
        // on, and the real buses are never touched.
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_mock.setProcessEnvironment(env);
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The mock's stderr reaches the test log while its stdout is discarded.
        m_mock.setStandardOutputFile(QProcess::nullDevice());
        m_mock.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                      QStringLiteral("--template"), QStringLiteral("networkmanager")});
        QVERIFY(m_mock.waitForStarted(5000));
        // Waits until the backend itself sees NetworkManager, so no test begins while the mock is
        // still registering; QVERIFY here only leaves this helper, but the failure is still
        // recorded.
        QTRY_VERIFY_WITH_TIMEOUT(ras::NmRasApi::present(bus()), 10000);
    }
    void stopMock()
    {
        // Returns at once when the mock is already down, so cleanup after networkManagerAbsent and
        // the destructor can both call this; a paused mock is sent SIGCONT first so it can act on
        // the termination.
        if (m_mock.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_mock.processId()), SIGCONT);
        // Asks politely, then after five seconds kills.
        m_mock.terminate();
        if (!m_mock.waitForFinished(5000))
            m_mock.kill();
        m_mock.waitForFinished();
    }
    // A stopped process keeps its bus name but answers nothing, so calls to it wait until they
    // time out instead of failing at once.
    void pauseMock(bool paused) { ::kill(pid_t(m_mock.processId()), paused ? SIGSTOP : SIGCONT); }

    // The tests' own connection to the bus.
    QDBusConnection bus() const
    {
        // Qt hands back the existing connection when one with this name is already open, so
        // repeated calls share one connection.
        return QDBusConnection::connectToBus(address, QStringLiteral("tst_nmbackend"));
    }

    // Runs a command of the mock's driver; its output's first line.
    QString drive(const QStringList& arguments)
    {
        QProcess p;
        // The driver script gets the bus address first, then the command; its first output line is
        // what callers use, such as the object paths of the devices, connections and active
        // connections it creates, or the count of the many command.
        p.start(QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral(NMMOCK_SCRIPT), address} + arguments);
        // A run that does not finish in 20 seconds or exits non-zero logs its stderr and yields an
        // empty string, which the phone-book tests check for.
        if (!p.waitForFinished(20000) || p.exitCode() != 0) {
            qWarning("nmmock %s: %s", qUtf8Printable(arguments.join(u' ')),
                     p.readAllStandardError().constData());
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput()).section(u'\n', 0, 0);
    }

    // Empty until start succeeds; every mock, driver run and test connection uses it.
    QString address;

private:
    QProcess m_daemon;
    QProcess m_mock;
};

// One connection as the probe's callback reports it; the defaulted equality lets QCOMPARE compare
// whole lists of them.
struct Seen {
    QString status, entry, deviceType, deviceName;
    bool operator==(const Seen&) const = default;
};

} // namespace

class TestNmBackend : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Any failure to get a bus skips every test in the case.
        const QString why = m_bus.start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // Points this process's own system-bus address at the private bus, so code here that opens
        // the system bus reaches the mock.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.address.toUtf8());
    }
    void init()
    {
        // Each test gets a fresh directory and a fresh mock, so saved connections never carry over
        // from one test to the next.
        m_dir = std::make_unique<TempWorkdir>();
        m_bus.startMock();
    }
    void cleanup()
    {
        // The probe owns the backend that talks to the mock, so it goes first; m_api points into
        // it and holds only until here.
        m_probe.reset();
        m_bus.stopMock();
        m_dir.reset();
    }

    // The saved connections of the dial-up kinds, in NetworkManager's order, by their id.
    void phoneBookListsTheDialUpConnections()
    {
        // Six connections of mixed kinds; the expected list is their creation order with the
        // wireless and PAN ones left out, and the Greek name checks that non-ASCII names come
        // through unchanged.
        for (const QStringList& c :
             {QStringList{QStringLiteral("My Mobile"), QStringLiteral("gsm")},
              QStringList{QStringLiteral("Home Wi-Fi"), QStringLiteral("802-11-wireless")},
              QStringList{QStringLiteral("Phone PAN"), QStringLiteral("bluetooth"),
                          QStringLiteral("panu")},
              QStringList{QStringLiteral("Phone DUN"), QStringLiteral("bluetooth"),
                          QStringLiteral("dun")},
              QStringList{QStringLiteral("DSL"), QStringLiteral("pppoe")},
              QStringList{QStringLiteral("Ελλάδα CDMA"), QStringLiteral("cdma")}})
            QVERIFY(!m_bus.drive(QStringList{QStringLiteral("connection")} + c).isEmpty());
        makeProbe();
        // GetEntries returns 0 on success; only then does Entries hold the names.
        QCOMPARE(m_probe->GetEntries(), 0);
        QCOMPARE(m_probe->Entries(),
                 (QStringList{QStringLiteral("My Mobile"), QStringLiteral("Phone DUN"),
                              QStringLiteral("DSL"), QStringLiteral("Ελλάδα CDMA")}));
    }

    // More saved connections than the first buffer holds: all of them, as elsewhere.
    void phoneBookBeyondTheFirstBuffer()
    {
        // The driver prints how many connections it made, so a short count fails here rather than
        // in the probe.
        QCOMPARE(m_bus.drive({QStringLiteral("many"), QStringLiteral("101")}),
                 QStringLiteral("101"));
        makeProbe();
        QCOMPARE(m_probe->GetEntries(), 0);
        QCOMPARE(m_probe->Entries().size(), 101);
    }

    // Activating, activated, removed: what the probe reports at each step, through either
    // form of NetworkManager's PropertiesChanged signal.
    void aConnectionsLife_data()
    {
        // Each row names the driver command that changes an active connection's state, so the same
        // steps run through both signal forms.
        QTest::addColumn<QString>("stateCommand");
        QTest::newRow("standard signal") << QStringLiteral("state");
        QTest::newRow("NetworkManager's older signal") << QStringLiteral("legacy-state");
    }
    void aConnectionsLife()
    {
        QFETCH(QString, stateCommand);
        // State 1 gives the report "Connecting device", 2 gives "Connected" and 3 gives
        // "Disconnected", as traced below.
        const auto [device, active] = modemConnection(QStringLiteral("My Mobile"), 1);
        makeProbe();
        // The device name reported is the ttyUSB2 given to the driver's modem command.
        const Seen dialling{QStringLiteral("Connecting device"), QStringLiteral("My Mobile"),
                            QStringLiteral("modem"), QStringLiteral("ttyUSB2")};
        // A plain QCOMPARE: the first poll already reports the connection, before any signal
        // arrives.
        QCOMPARE(seen(), QList<Seen>{dialling});

        // State changes reach the backend by signal, so the following checks retry until the poll
        // shows them.
        m_bus.drive({stateCommand, active, QStringLiteral("2")});
        Seen connected = dialling;
        connected.status = QStringLiteral("Connected");
        QTRY_COMPARE(seen(), QList<Seen>{connected});

        // Traffic: the IP interface has no counters here, so the device's statistics count.
        ras::RasTraffic traffic;
        // Copied from the last callback so the final check asks about this same connection.
        const std::int32_t handle = m_handle;
        m_bus.drive(
            {QStringLiteral("stats"), device, QStringLiteral("5000"), QStringLiteral("700")});
        // The comma expression calls GetTraffic and then yields the counter, so QTRY repeats the
        // call until the statistics arrive.
        QTRY_COMPARE((m_probe->GetTraffic(handle, &traffic), traffic.bytesReceived), 5000ULL);
        QCOMPARE(traffic.bytesSent, 700ULL);

        m_bus.drive({stateCommand, active, QStringLiteral("3")});
        Seen ending = dialling;
        ending.status = QStringLiteral("Disconnected");
        QTRY_COMPARE(seen(), QList<Seen>{ending});

        // Once removed, the connection is no longer reported, and its old handle is refused with
        // ERROR_INVALID_HANDLE.
        m_bus.drive({QStringLiteral("deactivate"), device, active});
        QTRY_COMPARE(seen(), QList<Seen>{});
        QCOMPARE(m_probe->GetTraffic(handle, &traffic), std::int32_t(ras::ERROR_INVALID_HANDLE));
    }

    // Connections of other kinds are not dial-up connections.
    void otherConnectionsAreNotListed()
    {
        // One device carries all three active connections, so only the connection's kind can tell
        // them apart.
        const QString device = m_bus.drive({QStringLiteral("modem"), QStringLiteral("wifi0"),
                                            QStringLiteral("wlan0"), QStringLiteral("wlan0")});
        const QString wifi = m_bus.drive({QStringLiteral("connection"), QStringLiteral("Home"),
                                          QStringLiteral("802-11-wireless")});
        m_bus.drive(
            {QStringLiteral("activate"), device, wifi, QStringLiteral("1"), QStringLiteral("2")});
        const QString pan = m_bus.drive({QStringLiteral("connection"), QStringLiteral("PAN"),
                                         QStringLiteral("bluetooth"), QStringLiteral("panu")});
        m_bus.drive(
            {QStringLiteral("activate"), device, pan, QStringLiteral("2"), QStringLiteral("2")});
        const QString dun = m_bus.drive({QStringLiteral("connection"), QStringLiteral("DUN"),
                                         QStringLiteral("bluetooth"), QStringLiteral("dun")});
        m_bus.drive(
            {QStringLiteral("activate"), device, dun, QStringLiteral("3"), QStringLiteral("2")});
        makeProbe();
        // Exactly one report, the Bluetooth DUN connection; the wireless and PAN ones are dropped.
        QTRY_COMPARE(seen().size(), 1);
        QCOMPARE(seen().value(0).entry, QStringLiteral("DUN"));
    }

    // The whole poll: activating, then activated for five polls, then removed, is one row for
    // the connection's name with five seconds.
    void aConnectionIsRecordedOnce()
    {
        const auto [device, active] = modemConnection(QStringLiteral("My Mobile"), 1);
        makeProbe();
        SharedState state;
        FixedClock clock;
        // The log lives in the test's temporary directory, and the FixedClock advances only when
        // polls ticks it.
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        QVERIFY(log);
        ConnectionRecords records(*log, state, clock);
        ConnectionTracker tracker(state, *m_probe, records, clock);
        // Reads back each logged row's entry name and its waktua column.
        const auto rows = [&log] {
            return selectRows(log->connection(), QStringLiteral("SELECT Entry, waktua FROM log"));
        };
        // Each poll is preceded by one clock tick, so five polls while connected give the 5
        // expected in the row.
        const auto polls = [&](int n) {
            for (int i = 0; i < n; ++i) {
                clock.tick();
                tracker.poll();
            }
        };
        polls(3);
        // Three polls while activating write no row.
        QCOMPARE(rows(), QList<QVariantList>{});

        m_bus.drive({QStringLiteral("state"), active, QStringLiteral("2")});
        // The tracker's polls take the probe's reports, so the state is read from the backend to
        // know when the signal has arrived.
        QTRY_COMPARE(firstState(), ras::RASCS_Connected);
        polls(5);
        m_bus.drive({QStringLiteral("deactivate"), device, active});
        QTRY_COMPARE(firstState(), -1);
        // Polls after removal close the connection; the row appears once, with the five connected
        // polls.
        polls(3);
        QCOMPARE(rows(), (QList<QVariantList>{{QStringLiteral("My Mobile"), 5}}));
    }

    // NetworkManager not on the bus: an error with its text, the default backend falls back
    // to pppd, and a NetworkManager that starts later is seen.
    void networkManagerAbsent()
    {
        // With the mock gone, no one owns NetworkManager's name on the bus.
        m_bus.stopMock();
        QString error;
        // With "auto" and NetworkManager absent, a PppRasApi is returned; the error text is not
        // checked here.
        auto chosen = ras::createBackend(QStringLiteral("auto"), error);
        QVERIFY(dynamic_cast<ras::PppRasApi*>(chosen.get()));

        makeProbe();
        // Both the poll and the phone-book return the same initialisation error, and StatusText
        // turns it into the message below.
        QCOMPARE(m_probe->GetActiveConnections(),
                 std::int32_t(ras::ERROR_RASMAN_CANNOT_INITIALIZE));
        QCOMPARE(m_probe->StatusText(0, ras::ERROR_RASMAN_CANNOT_INITIALIZE),
                 QStringLiteral("NetworkManager is not running on the system bus."));
        QCOMPARE(m_probe->GetEntries(), std::int32_t(ras::ERROR_RASMAN_CANNOT_INITIALIZE));

        // startMock waits until the backend sees NetworkManager, so the second createBackend call
        // picks NmRasApi.
        m_bus.startMock();
        chosen = ras::createBackend(QStringLiteral("auto"), error);
        QVERIFY(dynamic_cast<ras::NmRasApi*>(chosen.get()));
        modemConnection(QStringLiteral("Later"), 2);
        // The probe made while NetworkManager was absent is not rebuilt, yet it reports the new
        // connection.
        QTRY_COMPARE(seen().value(0).entry, QStringLiteral("Later"));
    }

    // A bus that stops answering: the poll still returns at once; the check against the
    // manager times out and the connections are unknown, with a text; answering again, they
    // come back.
    void busStopsAnswering()
    {
        // Created already in state 2, so the first poll reports it as connected.
        modemConnection(QStringLiteral("My Mobile"), 2);
        makeProbe();
        QCOMPARE(seen().value(0).status, QStringLiteral("Connected"));

        m_bus.pauseMock(true);
        QElapsedTimer elapsed;
        elapsed.start();
        // check starts the query against the manager; with the mock stopped it must not block the
        // poll.
        m_api->check();
        QCOMPARE(m_probe->GetActiveConnections(), 0); // from what it knew
        QVERIFY(elapsed.elapsed() < timeoutMs);
        // Once the query has timed out, polls report ERROR_REQUEST_TIMEOUT in place of the
        // connections.
        QTRY_COMPARE(m_probe->GetActiveConnections(), std::int32_t(ras::ERROR_REQUEST_TIMEOUT));
        QCOMPARE(m_probe->StatusText(0, ras::ERROR_REQUEST_TIMEOUT),
                 QStringLiteral("NetworkManager did not answer in time."));
        elapsed.restart();
        // The phone-book also gives up with the timeout error, in under three timeouts.
        QCOMPARE(m_probe->GetEntries(), std::int32_t(ras::ERROR_REQUEST_TIMEOUT));
        QVERIFY(elapsed.elapsed() < 3 * timeoutMs);

        m_bus.pauseMock(false);
        // After SIGCONT the next check restores the report.
        m_api->check();
        QTRY_COMPARE(seen().value(0).status, QStringLiteral("Connected"));
    }

private:
    void makeProbe()
    {
        // The backend gets the tests' bus connection, a file named root in the test directory,
        // timeoutMs, and 3600 * 1000 milliseconds as its last argument.
        auto api = std::make_unique<ras::NmRasApi>(m_bus.bus(), m_dir->file(QStringLiteral("root")),
                                                   timeoutMs, 3600 * 1000);
        // Ownership moves to the probe; m_api is kept only to call the backend directly.
        m_api = api.get();
        m_probe = std::make_unique<TDialUp>(std::move(api));
        m_probe->OnActiveConnection =
            [this](TDialUp*, std::int32_t handle, ras::RASCONNSTATUSA status, const QString& text,
                   const TDialUp::EntryNameArray& entry, const TDialUp::DeviceTypeArray&,
                   const TDialUp::DeviceNameArray&) {
                // Called once per reported connection during a poll; the handle of the last one is
                // kept.
                m_handle = handle;
                m_seen << Seen{text, ras::fieldText(entry), ras::fieldText(status.szDeviceType),
                               ras::fieldText(status.szDeviceName)};
            };
    }
    // What one poll of the probe reports.
    QList<Seen> seen()
    {
        // Reports from earlier polls are cleared so the list holds this poll only; any non-zero
        // result becomes a single "error" entry, so comparisons fail visibly.
        m_seen.clear();
        if (m_probe->GetActiveConnections() != 0)
            return {Seen{QStringLiteral("error"), {}, {}, {}}};
        return m_seen;
    }
    // The state of the first active connection, asked of the backend itself (the probe's
    // report goes to the tracker); -1 for none.
    std::int32_t firstState()
    {
        // Room for MaxRecords entries with the size in bytes, as the enumeration expects; only the
        // first entry's dwSize is set.
        std::vector<ras::RASCONNA> buffer(ras::MaxRecords);
        buffer[0].dwSize = sizeof(ras::RASCONNA);
        std::uint32_t size = ras::MaxRecords * sizeof(ras::RASCONNA), count = 0;
        ras::RASCONNSTATUSA status = {};
        status.dwSize = sizeof status;
        // -1 when enumeration fails, finds nothing, or the status call fails for the first
        // connection.
        if (m_api->RasEnumConnectionsA(buffer.data(), &size, &count) != 0 || count == 0 ||
            m_api->RasGetConnectStatusA(buffer[0].hrasconn, &status) != 0)
            return -1;
        return status.rasconnstate;
    }
    // A modem with a gsm connection named name, active in NetworkManager's state; its
    // device's and active connection's paths.
    std::pair<QString, QString> modemConnection(const QString& name, int state)
    {
        // Every call makes a new modem with the same arguments; the reported device name is
        // ttyUSB2.
        const QString device =
            m_bus.drive({QStringLiteral("modem"), QStringLiteral("modem0"),
                         QStringLiteral("ttyUSB2"), QStringLiteral("wwan-none0")});
        const QString connection =
            m_bus.drive({QStringLiteral("connection"), name, QStringLiteral("gsm")});
        const QString active = m_bus.drive({QStringLiteral("activate"), device, connection,
                                            QStringLiteral("1"), QString::number(state)});
        return {device, active};
    }

    // Built with the test object, so the daemon runs once for all tests while init and cleanup
    // restart only the mock.
    MockBus m_bus;
    std::unique_ptr<TempWorkdir> m_dir;
    std::unique_ptr<TDialUp> m_probe;
    // Non-owning; the backend belongs to m_probe.
    ras::NmRasApi* m_api = nullptr;
    std::int32_t m_handle = 0;
    QList<Seen> m_seen;
};

// A QCoreApplication without a GUI still gives the event loop that QTRY and incoming D-Bus signals
// need.
QTEST_GUILESS_MAIN(TestNmBackend)
#include "tst_nmbackend.moc"
