// One poll through the pppd backend on a fake tree with three interfaces: idle (no ppp
// interface) and connected (one ppp interface up, owned by a pppd); and one connected poll
// through the NetworkManager backend, whose active modem connection's IP interface is that
// ppp0, on a bus where a NetworkManager stand-in runs.
//   bench_poll                      CPU microseconds per poll
//   bench_poll --tree DIR           writes the two trees to DIR/idle and DIR/connected
//   bench_poll --count KIND DIR N   N polls on DIR/KIND, counted alone under callgrind
//   bench_poll --nm DIR ADDRESS     CPU microseconds per connected poll through NetworkManager
//   bench_poll --count-nm DIR ADDRESS N   N such polls, counted alone under callgrind
//   bench_poll --count-plan DIR N with|without|tariff   N connected polls on DIR/connected as the
//                                   program makes them (the plans followed too), the
//                                   connected entry with or without a plan (or with a plan
//                                   and a tariff), counted alone
#include "charges.h"
#include "connectionrecords.h"
#include "dialup.h"
#include "logdatabase.h"
#include "nmras.h"
#include "plan.h"
#include "planwatch.h"
#include "pppras.h"
#include "tracker.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

#include "callgrind.h"

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

// The files the kernel writes for an interface (flags never hold IFF_RUNNING).
void makeInterface(const QString& root, const QString& name, int index, const QByteArray& flags,
                   const QByteArray& operstate)
{
    const QString dir = root + QStringLiteral("/sys/class/net/") + name;
    writeFile(dir + QStringLiteral("/ifindex"), QByteArray::number(index));
    writeFile(dir + QStringLiteral("/flags"), flags);
    writeFile(dir + QStringLiteral("/operstate"), operstate);
    writeFile(dir + QStringLiteral("/statistics/rx_bytes"),
              QByteArray::number(index * 1000) + '\n');
    writeFile(dir + QStringLiteral("/statistics/tx_bytes"), QByteArray::number(index * 100) + '\n');
}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The program's clock, but for its steady time: a second a poll, as polls come in a real run
// (the benchmark polls as fast as it can).
class PollClock final : public Clock {
public:
    QDateTime now() const override { return m_system.now(); }
    qint64 msecsSinceEpoch() const override { return m_system.msecsSinceEpoch(); }
    qint64 steadyMsecs() const override { return m_steady; }
    void tick() { m_steady += 1000; }

private:
    SystemClock m_system;
    qint64 m_steady = 0;
};

// A tracker on a backend, its row's first poll done (the insert when connected).
struct PollRig {
    SharedState state;
    PollClock clock;
    QString error;
    std::unique_ptr<LogDatabase> log = LogDatabase::open(QStringLiteral("config/log.db"), error);
    TDialUp probe;
    ConnectionRecords records{*log, state, clock};
    ConnectionTracker tracker{state, probe, records, clock};

    explicit PollRig(std::unique_ptr<ras::RasApi> api)
        : probe(std::move(api))
    {
        poll();
    }
    void poll()
    {
        clock.tick();
        tracker.poll();
    }
};

// The backend: pppd's over root, or, with a bus address, NetworkManager's on that bus.
std::unique_ptr<ras::RasApi> backend(const QString& root, const QString& nmAddress = {})
{
    if (nmAddress.isEmpty())
        return std::make_unique<ras::PppRasApi>(root);
    return std::make_unique<ras::NmRasApi>(
        QDBusConnection::connectToBus(nmAddress, QStringLiteral("bench")), root);
}

// Average CPU microseconds of one tracker poll.
double measure(const QString& root, int polls, const QString& nmAddress = {})
{
    PollRig rig(backend(root, nmAddress));
    const double start = cpuSeconds();
    for (int i = 0; i < polls; ++i)
        rig.poll();
    return (cpuSeconds() - start) / polls * 1e6;
}

void makeTrees(const QString& dir)
{
    const QString idle = dir + QStringLiteral("/idle");
    makeInterface(idle, QStringLiteral("lo"), 1, "0x9", "unknown");
    makeInterface(idle, QStringLiteral("eth0"), 2, "0x1003", "up");
    makeInterface(idle, QStringLiteral("wlan0"), 3, "0x1003", "up");

    const QString connected = dir + QStringLiteral("/connected");
    makeInterface(connected, QStringLiteral("lo"), 1, "0x9", "unknown");
    makeInterface(connected, QStringLiteral("eth0"), 2, "0x1003", "up");
    makeInterface(connected, QStringLiteral("ppp0"), 3, "0x1091", "unknown");
    writeFile(connected + QStringLiteral("/run/ppp0.pid"), "4242\n");
    writeFile(connected + QStringLiteral("/proc/4242/cmdline"),
              QByteArray("/usr/sbin/pppd\0/dev/ttyS0\0115200\0call\0provider\0", 47));
}

// N polls after the first (which inserts the row when connected), counted alone: with fewer
// than 59 of them no minute's rewrite falls among them.
int countPolls(const QString& root, int polls, const QString& nmAddress = {})
{
    PollRig rig(backend(root, nmAddress));
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < polls; ++i)
        rig.poll();
    CALLGRIND_TOGGLE_COLLECT;
    return rig.state.OnlineSeconds;
}

// N connected polls as the program makes them: the tracker's, then the plans' watcher's,
// the connected entry with a plan (allowances in time, traffic and money, a price per MB and
// an hourly price) or without any; with a tariff, the plan's and a tariff of peak and
// off-peak bands, per started minute, with a fee.
void countPlanPolls(const QString& root, int polls, bool withPlan, bool withTariff)
{
    PollRig rig(backend(root));
    PlanWatcher plans(rig.log->connection(), rig.clock);
    QObject::connect(&rig.records, &ConnectionRecords::written, &plans, &PlanWatcher::follow);
    if (withPlan) {
        Plan plan;
        plan.entry = rig.state.OnlineEntry;
        plan.allowedSeconds = 40 * 3600;
        plan.allowedBytes = 5'000'000'000;
        plan.allowedMoney = Money::fromUnits(1'000'000);
        plan.perMegabyte = Money::fromUnits(500);
        QString error;
        if (!writePlan(rig.log->connection(), plan, error))
            std::fprintf(stderr, "bench_poll: %s\n", qUtf8Printable(error));
    }
    if (withTariff) {
        QString error;
        const std::optional<Tariff> tariff =
            parseTariff(QStringLiteral("unit 60\nfee 0.10\nholiday 2026-12-25\n"
                                       "band offpeak holiday 00:00-24:00 1.20\n"
                                       "band peak mon-fri 08:00-18:00 3.00\n"
                                       "band offpeak all 00:00-24:00 1.20\n"),
                        error);
        if (!tariff || !setEntryTariff(rig.log->connection(), rig.state.OnlineEntry, tariff, error))
            std::fprintf(stderr, "bench_poll: %s\n", qUtf8Printable(error));
    }
    plans.reload();
    plans.observe(rig.state);
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < polls; ++i) {
        rig.poll();
        plans.observe(rig.state);
    }
    CALLGRIND_TOGGLE_COLLECT;
    if (withPlan && !plans.standing(rig.state.OnlineEntry))
        std::fprintf(stderr, "bench_poll: the plan is not followed\n");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--tree")) {
        makeTrees(args[2]);
        return 0;
    }
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("config"));
    if (args.size() == 5 && args[1] == QLatin1String("--count")) {
        countPolls(args[3] + u'/' + args[2], args[4].toInt());
        return 0;
    }
    if (args.size() == 5 && args[1] == QLatin1String("--count-plan")) {
        countPlanPolls(args[2] + QStringLiteral("/connected"), args[3].toInt(),
                       args[4] != QLatin1String("without"), args[4] == QLatin1String("tariff"));
        return 0;
    }
    if (args.size() == 5 && args[1] == QLatin1String("--count-nm")) {
        if (countPolls(args[2], args[4].toInt(), args[3]) == 0)
            std::fprintf(stderr, "bench_poll: no connection through NetworkManager\n");
        return 0;
    }
    if (args.size() == 4 && args[1] == QLatin1String("--nm")) {
        std::printf("BENCH poll_connected_nm_cpu %.2f us\n", measure(args[2], 6000, args[3]));
        return 0;
    }

    makeTrees(dir.path());
    std::printf("BENCH poll_idle_cpu %.2f us\n",
                measure(dir.filePath(QStringLiteral("idle")), 20000));
    std::printf("BENCH poll_connected_cpu %.2f us\n",
                measure(dir.filePath(QStringLiteral("connected")), 6000));
    return 0;
}
