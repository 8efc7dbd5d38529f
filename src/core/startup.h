#pragma once
// What the program needs to know before any window exists: its command line and environment.

#include "plancommand.h"
#include "reportrequest.h"

#include <QString>
#include <QStringList>

#include <optional>

// --add-machine NAME [--reads-all]: a machine's role in the shared log (--log URL).
struct AddMachineRequest {
    QString machine;
    bool readsAll = false;
};

struct StartupOptions {
    QString rasSpec;    // the dial-up backend to use
    QString dataFolder; // --data: the folder to keep the data in; empty: the usual one
    int pollIntervalMs = 1000;
    std::optional<ReportRequest> report;
    std::optional<bool> autostart;       // --autostart on|off: set or remove the login start, exit
    std::optional<PlanRequest> plan;     // --plan: set or remove an entry's plan, exit
    std::optional<TariffRequest> tariff; // --tariff: set, show or remove a tariff, exit
    std::optional<StatusRequest> status; // --status: print the plans' periods, exit
    QString sharedLog;                   // --log: the shared log's URL for this run
    bool initSharedLog = false;          // --init-log: make the shared log's tables, exit
    std::optional<AddMachineRequest> addMachine; // --add-machine: make a machine's role, exit
};

struct StartupResult {
    StartupOptions options;
    QString error; // non-empty: print it and exit with status 2
    bool helpRequested = false;
    QString helpText;
};

// "2.1", as the about box shows it.
QString programVersion();

// arguments: the whole command line, program name first.
// rasEnvironment, pollEnvironment: DIALTALLY_RAS and DIALTALLY_POLL_MS.
StartupResult parseStartup(const QStringList& arguments, const QString& rasEnvironment,
                           const QString& pollEnvironment);

// The command line's options as the manual page lists them (roff, this platform's) and as the
// help page does (HTML, every platform's): made from the parser's own options, so that neither
// can drift from --help (tests/tst_settings compares the pages with them).
QString commandLineManual();
QString commandLineHelpPage();
