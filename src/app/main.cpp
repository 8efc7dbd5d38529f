#include "autostart.h"
#include "configstore.h"
#include "datafolder.h"
#include "dialogs.h"
#include "fontsubstitutes.h"
#include "headless.h"
#include "logdatabase.h"
#include "rasbackend.h"
#include "reportcli.h"
#include "selfpath.h"
#include "singleinstance.h"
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
#include <QGuiApplication>
#include <QSessionManager>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <cstdio>
#include <memory>

namespace {

int failUsage(const QString& message)
{
    std::fprintf(stderr, "dialtally: %s\n", qUtf8Printable(message));
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    StartupResult startup = parseStartup(arguments, qEnvironmentVariable("DIALTALLY_RAS"),
                                         qEnvironmentVariable("DIALTALLY_POLL_MS"));
    // A file named on the command line is the caller's: found from the folder the command was
    // started in, not from the data folder the program then works in.
    if (startup.options.report && startup.options.report->pdfPath != QLatin1String("-"))
        startup.options.report->pdfPath =
            QDir::current().absoluteFilePath(startup.options.report->pdfPath);
    if (startup.helpRequested) {
        std::fputs(qUtf8Printable(startup.helpText), stdout);
        return 0;
    }
    if (!startup.error.isEmpty())
        return failUsage(startup.error);
    QString error;
    const DataFolderChoice data = chooseDataFolder(
        startup.options.dataFolder, executableFolder(argv[0]),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), QDir::currentPath());
    if (!enterDataFolder(data, &error)) {
        std::fprintf(stderr, "dialtally: %s\n", qUtf8Printable(error));
        return 1;
    }
    if (startup.options.autostart) {
        const QCoreApplication app(argc, argv); // the launcher names this program's file
        const std::unique_ptr<Autostart> autostart = systemAutostart();
        if (!setStartWithSystem(*autostart, *startup.options.autostart, QDir::currentPath(),
                                &error)) {
            std::fprintf(stderr, "dialtally: %s\n", qUtf8Printable(error));
            return 1;
        }
        return 0;
    }
    if (startup.options.report) {
        // No window and no display needed; the log is only read. An export needs no
        // graphics at all.
        preferOffscreenGraphics();
        std::unique_ptr<QCoreApplication> app;
        if (startup.options.report->kind == ReportRequest::Pdf)
            app = std::make_unique<QGuiApplication>(argc, argv);
        else
            app = std::make_unique<QCoreApplication>(argc, argv);
        substituteMissingFonts();
        const int status = writeRequestedReport(
            *startup.options.report, QString::fromLatin1(LogDatabase::defaultPath), &error);
        if (status != 0)
            std::fprintf(stderr, "dialtally: %s\n", qUtf8Printable(error));
        return status;
    }
    if (!ras::checkBackendSpec(startup.options.rasSpec, &error))
        return failUsage(error);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dialtally"));
    // No display name: Qt would append it to every window title, and each title is its own.
    QApplication::setQuitOnLastWindowClosed(false);
    installFormStyle();
    substituteMissingFonts();

    // One copy per data folder records; a later one brings the first to the front.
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
    }

    MessageBoxPrompter prompter;
    std::unique_ptr<ras::RasApi> backend = ras::createBackend(startup.options.rasSpec, &error);
    if (!backend) {
        prompter.error(nullptr, error);
        return 1;
    }
    SystemClock clock;
    MainWindowServices services;
    services.dialUp = std::make_unique<TDialUp>(std::move(backend));
    services.database = LogDatabase::open(QString::fromLatin1(LogDatabase::defaultPath), &error);
    if (!services.database) {
        prompter.error(nullptr, error);
        return 1;
    }
    services.clock = &clock;
    services.prompter = &prompter;
    services.pollIntervalMs = startup.options.pollIntervalMs;
    services.useTray = QSystemTrayIcon::isSystemTrayAvailable();

    TFmain Fmain(std::move(services));
    TerminationWatcher termination;
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, &Fmain,
                     &TFmain::terminate);
    Fmain.start();
    TFabout Fabout(&Fmain);
    Fabout.openUrl = [&Fmain](const QString& url) { Fmain.OpenURL(url); };
    TFtip Ftip(&prompter, &Fmain);
    std::unique_ptr<Autostart> autostart = systemAutostart();
    TFconfig Fconfig(Fmain, prompter, *autostart, &Fmain);
    Fconfig.setTipCheckBox(Ftip.CheckBox1);
    Ftip.saveSettings = [&Fconfig](QString* error) { return Fconfig.savecfg(error); };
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
