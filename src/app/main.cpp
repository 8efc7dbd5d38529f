// One unit on purpose: the program's entry, each command of the command line a short
// function that puts the libraries together, read top to bottom.
#include "autostart.h"
#include "configstore.h"
#include "datafolder.h"
#include "dialogs.h"
#include "fontsubstitutes.h"
#include "headless.h"
#include "logdatabase.h"
#include "plancommand.h"
#include "rasbackend.h"
#include "reportcli.h"
#include "selfpath.h"
#include "sharedlog.h"
#include "sharedmirror.h"
#include "sharedsync.h"
#include "singleinstance.h"
#include "standardoutput.h"
#include "startup.h"
#include "termination.h"
#include "textfit.h"
#include "uabout.h"
#include "uconfig.h"
#include "umain.h"
#include "uprintlog.h"
#include "utip.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

int failUsage(const QString& message)
{
    std::fprintf(stderr, "dialtally: %s\n", qUtf8Printable(message));
    return 2;
}

int fail(const QString& message)
{
    std::fprintf(stderr, "dialtally: %s\n", qUtf8Printable(message));
    return 1;
}

// Writes a command's output to standard output, whole: status when it all went out, else 1,
// said (a full disk, a closed pipe: a script must not take an empty file for an answer).
int printOutput(const QByteArray& output, int status)
{
    errno = 0;
    if (std::fwrite(output.constData(), 1, std::size_t(output.size()), stdout) ==
            std::size_t(output.size()) &&
        std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    return fail(QStringLiteral("cannot write \"standard output\": %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno ? errno : EIO))));
}

// --autostart on|off: sets or removes the start at login, then the program ends.
int setAutostart(int argc, char* argv[], bool on)
{
    const QCoreApplication app(argc, argv); // the launcher names this program's file
    const std::unique_ptr<Autostart> autostart = systemAutostart();
    QString error;
    if (!setStartWithSystem(*autostart, on, QDir::currentPath(), error))
        return fail(error);
    return 0;
}

// The shared log's address: the command line's, else the settings file's (url); nothing (and
// no error) when neither names one.
// The shared log's address read; a server that will not be checked is said on stderr, for the
// program and every command alike, whatever gave the address.
std::optional<SharedLogAddress> warnedAddress(const QString& url, QString& error)
{
    std::optional<SharedLogAddress> address = parseSharedLogAddress(url, error);
    if (address && !address->tlsWarning().isEmpty())
        std::fprintf(stderr, "dialtally: %s\n", qUtf8Printable(address->tlsWarning()));
    return address;
}

std::optional<SharedLogAddress> sharedLogAddress(const QString& commandLineUrl,
                                                 const QString& settingsUrl, QString& error)
{
    const QString url = commandLineUrl.isEmpty() ? settingsUrl : commandLineUrl;
    if (url.isEmpty())
        return std::nullopt;
    return warnedAddress(url, error);
}

// --report-pdf, --export, --chart: writes the file without a window or a display (the log is only
// read; an export needs no graphics at all), then the program ends.
int writeReport(int argc, char* argv[], const ReportRequest& request, const QString& sharedLog)
{
    preferOffscreenGraphics();
    std::unique_ptr<QCoreApplication> app;
    if (request.kind == ReportRequest::Pdf || request.kind == ReportRequest::Chart) {
        app = std::make_unique<QGuiApplication>(argc, argv);
        substituteMissingFonts(); // the pages' text; an export draws nothing
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QString error;
    QString logPath = QString::fromLatin1(LogDatabase::defaultPath);
    if (request.machine) {
        // Other machines' rows: from the copy of the shared log, brought up to date first.
        const std::optional<SharedLogAddress> address = sharedLogAddress(
            sharedLog, readSharedLogSettings(QString::fromLatin1(settingsPath)).url, error);
        if (!address)
            return fail(error.isEmpty() ? QStringLiteral("--machine lists the shared log, and "
                                                         "none is set (--log URL, or sharedlog= "
                                                         "in the settings file)")
                                        : error);
        logPath = QString::fromLatin1(sharedMirrorPath);
        const bool updated = updateSharedMirror(*address, logPath, error);
        const QStringList machines = copiedMachines(logPath);
        if (!updated) {
            // A copy never brought up to date would list nothing, as if no machine had a row.
            if (machines.isEmpty())
                return fail(error + QStringLiteral("; no copy of the shared log is kept here yet"));
            std::fprintf(stderr, "dialtally: %s; listing its copy as last brought up to date\n",
                         qUtf8Printable(error));
            error.clear();
        }
        if (*request.machine != QLatin1String("All") &&
            !machines.contains(*request.machine, Qt::CaseInsensitive))
            return fail(QStringLiteral("the shared log has no machine \"%1\"; it has: %2")
                            .arg(*request.machine, machines.isEmpty()
                                                       ? QStringLiteral("none")
                                                       : machines.join(QStringLiteral(", "))));
    }
    const int status = writeRequestedReport(request, logPath, error);
    if (status != 0)
        fail(error);
    return status;
}

// The log for a command that ends at once; nothing, said on stderr, when it cannot be opened.
std::unique_ptr<LogDatabase> openLogForCommand()
{
    QString error;
    std::unique_ptr<LogDatabase> log =
        LogDatabase::open(QString::fromLatin1(LogDatabase::defaultPath), error);
    if (!log)
        fail(error);
    return log;
}

// The phone book's entry names, where the backend can list them.
QStringList phoneBookNames(const QString& rasSpec)
{
    QString error;
    if (std::unique_ptr<ras::RasApi> backend = ras::createBackend(rasSpec, error)) {
        TDialUp dialUp(std::move(backend));
        if (dialUp.GetEntries() == 0)
            return dialUp.Entries();
    }
    return {};
}

// A command on the log that ends at once: run on it, its output to stdout and its error (when
// it fails) to stderr; its exit status.
int runOnLog(int argc, char* argv[],
             const std::function<int(const QSqlDatabase&, QByteArray&, QString&)>& command)
{
    const QCoreApplication app(argc, argv);
    const std::unique_ptr<LogDatabase> log = openLogForCommand();
    if (!log)
        return 1;
    QByteArray output;
    QString error;
    const int status = command(log->connection(), output, error);
    if (status != 0 && !error.isEmpty())
        std::fprintf(stderr, "dialtally: %s\n", qUtf8Printable(error.simplified()));
    return printOutput(output, status);
}

// --plan: sets or removes an entry's plan, then the program ends. The phone book's names are
// asked of the backend; the log's are taken too.
int setPlan(int argc, char* argv[], const PlanRequest& request, const QString& rasSpec)
{
    return runOnLog(argc, argv, [&](const QSqlDatabase& db, QByteArray&, QString& error) {
        return runPlanCommand(db, request, phoneBookNames(rasSpec), QDate::currentDate(), error);
    });
}

// --tariff: sets, shows or removes an entry's tariff, then the program ends.
int setTariff(int argc, char* argv[], const TariffRequest& request, const QString& rasSpec)
{
    return runOnLog(argc, argv, [&](const QSqlDatabase& db, QByteArray& output, QString& error) {
        const QStringList phoneBook = request.show ? QStringList() : phoneBookNames(rasSpec);
        return runTariffCommand(db, request, phoneBook, &output, error);
    });
}

// --status: prints every plan's current period, then the program ends; 3 when an allowance
// is exceeded.
int printStatus(int argc, char* argv[], const StatusRequest& request)
{
    return runOnLog(argc, argv, [&](const QSqlDatabase& db, QByteArray& output, QString& error) {
        return runStatusCommand(db, request, QDate::currentDate(), &output, error);
    });
}

// --init-log URL: makes the shared log's tables (or finds them right), then the program ends.
int initSharedLog(int argc, char* argv[], const QString& url)
{
    const QCoreApplication app(argc, argv);
    QString error;
    const std::optional<SharedLogAddress> address = warnedAddress(url, error);
    if (!address)
        return failUsage(error);
    const QString name = QStringLiteral("SharedLogInit");
    bool made = false;
    if (const std::optional<QSqlDatabase> server = openSharedLog(*address, name, error))
        made = prepareSharedLog(*server, true, error) && refreshSharedLogGuards(*server, error);
    QSqlDatabase::removeDatabase(name);
    if (!made)
        return fail(error);
    return printOutput(
        QStringLiteral("dialtally: the shared log %1 is ready\n").arg(address->text()).toUtf8(), 0);
}

// --add-machine NAME --log URL: makes the role the machine records as, prints what to put on
// that machine, then the program ends.
int addMachine(int argc, char* argv[], const AddMachineRequest& request, const QString& url)
{
    const QCoreApplication app(argc, argv);
    QString error;
    const std::optional<SharedLogAddress> address = warnedAddress(url, error);
    if (!address)
        return failUsage(error);
    const QString name = QStringLiteral("SharedLogAddMachine");
    std::optional<SharedMachineRole> made;
    if (const std::optional<QSqlDatabase> server = openSharedLog(*address, name, error))
        if (prepareSharedLog(*server, false, error))
            made = addSharedMachine(*server, request.machine, request.readsAll, error);
    QSqlDatabase::removeDatabase(name);
    if (!made)
        return fail(error);
    SharedLogAddress there = *address;
    there.user = made->role;
    // A password file's fields escape : and \ with a backslash.
    const auto field = [](QString text) {
        return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char(':'), QStringLiteral("\\:"));
    };
    const QString passwordLine =
        QStringList{field(address->host), QString::number(address->port), field(address->database),
                    field(made->role), made->password}
            .join(QLatin1Char(':'));
    return printOutput(
        QStringLiteral("dialtally: the machine \"%1\" records in the shared log as the role %2, "
                       "which may read %3.\n"
                       "On that machine, in config/config.ini:\n"
                       "[general]\nsharedlog=%4\nmachine=%1\n"
                       "and in the password file (~/.pgpass, mode 0600; on Windows "
                       "%APPDATA%\\postgresql\\pgpass.conf):\n%5\n")
            .arg(request.machine, made->role,
                 request.readsAll ? QStringLiteral("every machine's rows")
                                  : QStringLiteral("its own rows only"),
                 there.text(), passwordLine)
            .toUtf8(),
        0);
}

// The program itself: its windows, the poll, the tray, until it is ended.
int run(QApplication& app, const StartupOptions& options)
{
    // Asked to end while starting (a log another program holds is waited for, or a message
    // says why the log cannot be used): nothing is recorded yet, and the program ends as
    // asked; with status 0 unless it was ending on that message anyway.
    TerminationWatcher termination;
    bool endedWhileStarting = false;
    const QMetaObject::Connection whileStarting = QObject::connect(
        &termination, &TerminationWatcher::terminationRequested, [&endedWhileStarting] {
            endedWhileStarting = true;
            if (QWidget* message = QApplication::activeModalWidget())
                message->close();
        });

    // One copy per data folder records; a later one brings the first to the front.
    MessageBoxPrompter prompter;
    // Why the program cannot start: in a message, and on stderr for a start nobody watches.
    const auto cannotStart = [&prompter](const QString& why) {
        std::fprintf(stderr, "dialtally: %s\n", qUtf8Printable(why));
        prompter.error(nullptr, why);
        return 1;
    };
    SingleInstance instance(QDir::currentPath());
    switch (instance.tryAcquire()) {
    case SingleInstance::Acquired:
        break;
    case SingleInstance::Running:
        instance.notifyRunning();
        return 0;
    case SingleInstance::Unavailable:
        // Nothing can be recorded in a folder that cannot be written; opening the log says so.
        std::fprintf(stderr, "dialtally: no guard against a second copy: %s\n",
                     qUtf8Printable(instance.errorString()));
        break;
    case SingleInstance::Refused:
        return cannotStart(instance.errorString());
    }

    QString error;
    std::unique_ptr<ras::RasApi> backend = ras::createBackend(options.rasSpec, error);
    if (!backend)
        return cannotStart(error);
    // A poll of other than a second (demonstrations, tests) counts as one: the steady time
    // runs that much faster.
    SystemClock systemClock;
    std::optional<FasterClock> fasterClock;
    if (options.pollIntervalMs != 1000)
        fasterClock.emplace(options.pollIntervalMs);
    const Clock& clock = fasterClock ? static_cast<const Clock&>(*fasterClock) : systemClock;
    MainWindowServices services;
    services.dialUp = std::make_unique<TDialUp>(std::move(backend));
    services.database = LogDatabase::open(QString::fromLatin1(LogDatabase::defaultPath), error);
    QCoreApplication::processEvents(); // a request to end while the log was waited for
    if (endedWhileStarting)
        return 0;
    if (!services.database)
        return cannotStart(error);
    services.clock = &clock;
    services.prompter = &prompter;
    services.pollIntervalMs = options.pollIntervalMs;
    services.useTray = QSystemTrayIcon::isSystemTrayAvailable();
    // The shared log: a wrong address is said, and the machine's own log records as always.
    std::unique_ptr<SharedLogSync> shared;
    const SharedLogSettings sharedSettings =
        readSharedLogSettings(QString::fromLatin1(settingsPath));
    const std::optional<SharedLogAddress> address =
        sharedLogAddress(options.sharedLog, sharedSettings.url, error);
    const QString machine = sharedMachineName(sharedSettings.machine);
    if (address && !machineNameProblem(machine).isEmpty()) {
        error = QStringLiteral("the shared log is not used: %1 (machine= in the settings file)")
                    .arg(machineNameProblem(machine));
        std::fprintf(stderr, "dialtally: %s\n", qUtf8Printable(error));
        services.sharedLogProblem = error;
    } else if (address) {
        // The copy is ready before the window lists it and the sync thread fills it.
        services.sharedCopy = LogDatabase::open(QString::fromLatin1(sharedMirrorPath), error);
        if (services.sharedCopy &&
            !prepareSharedMirror(services.sharedCopy->connection(), address->text(), error))
            services.sharedCopy.reset();
        if (!services.sharedCopy) // the rows are still sent; only the others' are not listed
            std::fprintf(stderr, "dialtally: %s\n", qUtf8Printable(error));
        shared = std::make_unique<SharedLogSync>(services.database->path(),
                                                 QString::fromLatin1(sharedMirrorPath), *address,
                                                 machine, services.database->otherWrites());
        services.sharedLog = shared.get();
        services.eraseShared = [sync = shared.get()](const QList<qint64>& ids) {
            sync->erase(ids);
        };
    } else if (!error.isEmpty()) {
        std::fprintf(stderr, "dialtally: %s\n", qUtf8Printable(error));
        services.sharedLogProblem = error;
    }

    QCoreApplication::processEvents(); // a request to end that came meanwhile
    if (endedWhileStarting)
        return 0;
    QObject::disconnect(whileStarting);
    TFmain Fmain(std::move(services));
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, &Fmain,
                     &TFmain::terminate);
    Fmain.start();
    TFabout Fabout(&Fmain);
    Fabout.openUrl = [&Fmain](const QString& url) { Fmain.OpenURL(url); };
    TFtip Ftip(&prompter, &Fmain);
    std::unique_ptr<Autostart> autostart = systemAutostart();
    TFconfig Fconfig(Fmain, prompter, *autostart, &Fmain);
    Fconfig.setTipCheckBox(Ftip.CheckBox1);
    Ftip.saveSettings = [&Fconfig](QString& error) { return Fconfig.savecfg(error); };
    std::unique_ptr<TFprintlog> Fprintlog = std::make_unique<TFprintlog>();
    Fmain.setForms(&Fabout, &Ftip, &Fconfig, Fprintlog.get());

    QObject::connect(&instance, &SingleInstance::activationRequested, &Fmain, &TFmain::trayRestore);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &Fmain,
                     [&Fmain](QSessionManager&) { Fmain.sessionEnding(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &Fmain, &TFmain::applicationQuitting);

    if (Fmain.ending()) // ended while a start-up message was open
        return 0;
    Fmain.scheduleStartup();
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    useBinaryStandardOutput();
    StartupResult startup =
        parseStartup(commandLineArguments(argc, argv), qEnvironmentVariable("DIALTALLY_RAS"),
                     qEnvironmentVariable("DIALTALLY_POLL_MS"));
    // A file named on the command line is the caller's: found from the folder the command was
    // started in, not from the data folder the program then works in.
    if (startup.options.report && startup.options.report->pdfPath != QLatin1String("-"))
        startup.options.report->pdfPath =
            QDir::current().absoluteFilePath(startup.options.report->pdfPath);
    if (startup.options.tariff && !startup.options.tariff->file.isEmpty())
        startup.options.tariff->file =
            QDir::current().absoluteFilePath(startup.options.tariff->file);
    if (startup.helpRequested)
        return printOutput(startup.helpText.toUtf8(), 0);
    if (!startup.error.isEmpty())
        return failUsage(startup.error);
    QString error;
    const DataFolderChoice data = chooseDataFolder(
        startup.options.dataFolder, executableFolder(argv[0]),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), QDir::currentPath());
    if (!enterDataFolder(data, error))
        return fail(error);
    if (startup.options.autostart)
        return setAutostart(argc, argv, *startup.options.autostart);
    if (startup.options.report)
        return writeReport(argc, argv, *startup.options.report, startup.options.sharedLog);
    if (startup.options.status)
        return printStatus(argc, argv, *startup.options.status);
    if (startup.options.initSharedLog)
        return initSharedLog(argc, argv, startup.options.sharedLog);
    if (startup.options.addMachine)
        return addMachine(argc, argv, *startup.options.addMachine, startup.options.sharedLog);
    if (startup.options.plan)
        return setPlan(argc, argv, *startup.options.plan, startup.options.rasSpec);
    if (startup.options.tariff)
        return setTariff(argc, argv, *startup.options.tariff, startup.options.rasSpec);
    if (!ras::checkBackendSpec(startup.options.rasSpec, error))
        return failUsage(error);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dialtally"));
    // No display name: Qt would append it to every window title, and each title is its own.
    QApplication::setQuitOnLastWindowClosed(false);
    installFormStyle();
    substituteMissingFonts();
    return run(app, startup.options);
}
