// One unit on purpose: the command line's options, their texts (the source of --help, the
// manual page and the help page) and their parsing.
#include "startup.h"

#include "rasbackend.h"
#include "version.h"

#include <QCommandLineParser>
#include <QFileInfo>

// The version text is compiled in from the DIALTALLY_VERSION macro.
QString programVersion()
{
    return QStringLiteral(DIALTALLY_VERSION);
}

namespace {

// Where the installed program keeps its data, as the user would find it.
constexpr const char* linuxDataFolder = "$XDG_DATA_HOME/dialtally";
constexpr const char* windowsDataFolder = "%LOCALAPPDATA%\\dialtally";
#ifdef Q_OS_WIN
// The data folder is shown to the user unexpanded, written as this platform's shell writes a
// variable.
constexpr const char* installedDataFolderHelp = windowsDataFolder;
#else
constexpr const char* installedDataFolderHelp = linuxDataFolder;
#endif

// An environment variable as this platform's shell writes it: %NAME% on Windows, $NAME
// elsewhere.
QString environmentVariableText(const QString& name)
{
#ifdef Q_OS_WIN
    return QLatin1Char('%') + name + QLatin1Char('%');
#else
    return QLatin1Char('$') + name;
#endif
}

// The command line's options, as --help lists them; the manual page and the help page are made
// from them too (commandLineManual, commandLineHelpPage).
struct CommandLine {
    // For: this platform's --help, or a page that describes every platform.
    enum Audience { ThisPlatform, EveryPlatform };
    // The default audience is this platform, as --help and the manual page use.
    explicit CommandLine(Audience audience = ThisPlatform);

    QCommandLineParser parser;
    // parser must be declared before help: members are initialised in declaration order, and this
    // initialiser calls parser.addHelpOption.
    QCommandLineOption help = parser.addHelpOption();
    // The arguments fill %1, %2 and %3 in order, so the text shows the backend list, then the
    // environment variable, then the default spec.
    QCommandLineOption ras{QStringLiteral("ras"),
                           QStringLiteral("Dial-up backend: %1 (default: %3, else %2).")
                               .arg(ras::backendSpecHelp(), ras::defaultBackendSpec(),
                                    environmentVariableText(QStringLiteral("DIALTALLY_RAS"))),
                           QStringLiteral("SPEC")};
    QCommandLineOption reportPdf{
        QStringLiteral("report-pdf"),
        QStringLiteral("Write the usage report to FILE as PDF and exit, without starting."),
        QStringLiteral("FILE")};
    QCommandLineOption exportFile{
        QStringLiteral("export"),
        QStringLiteral(
            "Write the listed rows and their totals to FILE and exit, without starting."),
        QStringLiteral("FILE")};
    QCommandLineOption chart{
        QStringLiteral("chart"),
        QStringLiteral("Write the usage chart of the listed rows to FILE (.png or .pdf) and exit, "
                       "without starting."),
        QStringLiteral("FILE")};
    QCommandLineOption summary{
        QStringLiteral("summary"),
        QStringLiteral("Print the listed rows summed by period (--by): a line per period with "
                       "its connections, seconds, bytes and cost, and exit.")};
    QCommandLineOption by{
        QStringLiteral("by"),
        QStringLiteral("With --summary: hour (of the day), day, month or year (default: month)."),
        QStringLiteral("PERIOD")};
    QCommandLineOption measure{
        QStringLiteral("measure"),
        QStringLiteral("With --chart: time, cost or traffic (default: time)."),
        QStringLiteral("MEASURE")};
    QCommandLineOption format{
        QStringLiteral("format"),
        QStringLiteral("With --export: csv or json (default: from the file's extension, else "
                       "csv). With --summary: csv or json (default: csv). With --status: text "
                       "or json (default: text)."),
        QStringLiteral("FORMAT")};
    QCommandLineOption plan{
        QStringLiteral("plan"),
        QStringLiteral("Set the plan of ENTRY from the name=value arguments that follow, and "
                       "exit: billing-day=1..31, time=40h (s, m, h), traffic=5GB (kB, MB, GB), "
                       "money=100, per-mb=0.05, warn=80,90,100, a band of the tariff's own "
                       "allowances: time@night=5h traffic@night=10GB main=rest|all (what the "
                       "main ones count), the limit that acts on this machine: act-at=100 "
                       "act=warn|hang-up|command:CMD, how a connection "
                       "is charged: unit=60 (seconds) fee=0.10 minimum=0.50, and a correction "
                       "of the current period's traffic to match the provider's meter: "
                       "adjust-bytes=+120MB (or -); an empty value removes it."),
        QStringLiteral("ENTRY")};
    QCommandLineOption clear{QStringLiteral("clear"),
                             QStringLiteral("With --plan or --tariff: remove the entry's plan "
                                            "or tariff.")};
    QCommandLineOption tariff{
        QStringLiteral("tariff"),
        QStringLiteral("Set the tariff of ENTRY from the file that follows (time bands, "
                       "charging unit, fee and minimum per connection; see the README), charge "
                       "its rows anew, and exit."),
        QStringLiteral("ENTRY")};
    QCommandLineOption show{QStringLiteral("show"),
                            QStringLiteral("With --tariff: print the entry's tariff in the "
                                           "file's format.")};
    QCommandLineOption status{
        QStringLiteral("status"),
        QStringLiteral("Print each plan's current period: use, allowances, per cent, what is "
                       "left a day and the projection; exit with 3 when an allowance is "
                       "exceeded.")};
    QCommandLineOption month{
        QStringLiteral("month"),
        QStringLiteral("With --report-pdf, --export, --chart or --summary: the month, 1 to 12."),
        QStringLiteral("1-12")};
    QCommandLineOption year{
        QStringLiteral("year"),
        QStringLiteral(
            "With --report-pdf, --export, --chart or --summary: the year, such as 2026."),
        QStringLiteral("YYYY")};
    QCommandLineOption from{
        QStringLiteral("from"),
        QStringLiteral("With --report-pdf, --export, --chart or --summary: the first day, "
                       "YYYY-MM-DD (with --to, in place of --month and --year)."),
        QStringLiteral("DATE")};
    QCommandLineOption to{QStringLiteral("to"),
                          QStringLiteral("With --from: the last day, YYYY-MM-DD."),
                          QStringLiteral("DATE")};
    QCommandLineOption range{
        QStringLiteral("range"),
        QStringLiteral("With --report-pdf, --export, --chart or --summary: the days counted back "
                       "from today, as the window's filter offers them: today, week, 7days, "
                       "30days, or period (the --entry's billing period)."),
        QStringLiteral("RANGE")};
    QCommandLineOption entry{
        QStringLiteral("entry"),
        QStringLiteral("With --report-pdf, --export, --chart or --summary: the dial-up entry."),
        QStringLiteral("NAME")};
    QCommandLineOption data{
        QStringLiteral("data"),
        QStringLiteral("Keep the log, the settings and the texts in DIR (default: this folder, "
                       "or %1 for the installed program).")
            .arg(QLatin1String(installedDataFolderHelp)),
        QStringLiteral("DIR")};
    // Every option --help lists after --help itself, in its order.
    QList<QCommandLineOption> listed() const
    {
        // The members named here after listed are still initialised before the constructor body
        // calls it. This order is the order of --help, the manual page and the help page.
        return {ras,       reportPdf,     exportFile, chart,    summary, by,     measure,
                format,    month,         year,       from,     to,      range,  entry,
                data,      autostart,     plan,       tariff,   show,    clear,  status,
                sharedLog, initSharedLog, addMachine, readsAll, machine, version};
    }
    // The option is named "log" although the member is sharedLog.
    QCommandLineOption sharedLog{
        QStringLiteral("log"),
        QStringLiteral("Also keep the rows in the shared log at URL, postgresql://[user@]host"
                       "[:port]/database[?sslmode=...] (default: \"sharedlog\" in the settings "
                       "file's [general]; none)."),
        QStringLiteral("URL")};
    QCommandLineOption initSharedLog{
        QStringLiteral("init-log"),
        QStringLiteral("Make the shared log's tables in the database at URL (or check them) "
                       "and exit."),
        QStringLiteral("URL")};
    QCommandLineOption addMachine{
        QStringLiteral("add-machine"),
        QStringLiteral("With --log URL, as the shared log's owner: make (or make again, with a "
                       "new password) the role machine NAME records as, which may add its own "
                       "rows and let them grow, and nothing else; print what to put on that "
                       "machine, and exit."),
        QStringLiteral("NAME")};
    QCommandLineOption readsAll{
        QStringLiteral("reads-all"),
        QStringLiteral("With --add-machine: the machine may also read the other machines' "
                       "rows (default: its own only).")};
    QCommandLineOption machine{
        QStringLiteral("machine"),
        QStringLiteral(
            "With --report-pdf, --export, --chart or --summary: the rows of machine NAME in the "
            "shared log, or of All machines (default: this machine's own log)."),
        QStringLiteral("NAME")};
    QCommandLineOption version{QStringLiteral("version"),
                               QStringLiteral("Print the program's version and exit.")};
    QCommandLineOption autostart{
        QStringLiteral("autostart"),
        QStringLiteral("Start (on) or do not start (off) this program with its data folder "
                       "at login, as \"Start with windows\" does, and exit."),
        QStringLiteral("on|off")};

    // value of an option that was not given is an empty string, which several checks below rely
    // on.
    bool isSet(const QCommandLineOption& option) const { return parser.isSet(option); }
    QString value(const QCommandLineOption& option) const { return parser.value(option); }
};

CommandLine::CommandLine(Audience audience)
{
    // Descriptions are changed before addOptions, because the parser keeps copies of the options
    // listed() passes it; a change made afterwards would not reach the help text.
    if (audience == EveryPlatform) {
        ras.setDescription(
            QStringLiteral("Dial-up backend: on Linux %1 (default auto); on Windows %2 (default "
                           "win); $DIALTALLY_RAS (Windows: %DIALTALLY_RAS%) sets it too.")
                .arg(ras::backendSpecHelpOf(ras::HelpPlatform::Linux),
                     ras::backendSpecHelpOf(ras::HelpPlatform::Windows)));
        data.setDescription(
            QStringLiteral("Keep the log, the settings and the texts in DIR (default: this "
                           "folder, or for the installed program %1 on Linux, %2 on Windows).")
                .arg(QLatin1String(linuxDataFolder), QLatin1String(windowsDataFolder)));
    }
    parser.setApplicationDescription(
        QStringLiteral("Records how long each dial-up connection is online and what it costs."));
    parser.addOptions(listed());
    // One positional argument is declared for both uses: the name=value list of --plan and the
    // file of --tariff.
    parser.addPositionalArgument(QStringLiteral("name=value"),
                                 QStringLiteral("With --plan: the plan's values. With --tariff: "
                                                "the tariff's file."),
                                 QStringLiteral("[name=value...|FILE]"));
}

// What --export writes: as --format says, else as the file's extension says, else CSV.
std::optional<ReportRequest::Kind> exportKind(const CommandLine& line, const QString& path,
                                              QString& error)
{
    const bool formatted = line.isSet(line.format);
    // --format wins over the extension: "--format json out.csv" gives JSON. Without --format,
    // "rows.JSON" gives JSON through the lower-cased suffix.
    const QString kind =
        formatted ? line.value(line.format).toLower() : QFileInfo(path).suffix().toLower();
    if (kind == QLatin1String("json"))
        return ReportRequest::Json;
    // A name without an extension, such as "rows", gets CSV, but only when --format was not given.
    if (kind == QLatin1String("csv") || (!formatted && kind.isEmpty()))
        return ReportRequest::Csv;
    if (formatted)
        error =
            QStringLiteral("--format must be csv or json, not \"%1\"").arg(line.value(line.format));
    else // a spreadsheet's or another program's name would get CSV it cannot open
        error = QStringLiteral("--export writes CSV or JSON: \"%1\" names neither; "
                               "add --format csv or --format json")
                    .arg(path);
    return std::nullopt;
}

// The value of a numeric option, from low to high; nothing, with why in error, otherwise.
std::optional<int> numberOf(const CommandLine& line, const QCommandLineOption& option, int low,
                            int high, const char* what, QString& error)
{
    bool ok = false;
    // The value is trimmed before parsing, so " 7 " is month 7.
    const int value = line.value(option).trimmed().toInt(&ok);
    if (ok && value >= low && value <= high)
        return value;
    // The first arg fills %1 and %2 with the option's name and what it is; the next three fill %3
    // to %5. "--month 13" gives "--month must be a month from 1 to 12, not "13"".
    error = QStringLiteral("--%1 must be %2 from %3 to %4, not \"%5\"")
                .arg(option.names().constFirst(), QString::fromLatin1(what))
                .arg(low)
                .arg(high)
                .arg(line.value(option));
    return std::nullopt;
}

// --report-pdf or --export with the filter's options; nothing, with why in error, when they
// are wrong.
std::optional<ReportRequest> reportRequest(const CommandLine& line, QString& error)
{
    ReportRequest request;
    const bool exporting = line.isSet(line.exportFile), charting = line.isSet(line.chart);
    // Export takes precedence over chart, and chart over report-pdf; combinationError has already
    // refused more than one of them.
    const QCommandLineOption& file = exporting  ? line.exportFile
                                     : charting ? line.chart
                                                : line.reportPdf;
    if (line.isSet(line.summary)) {
        request.kind = ReportRequest::Summary;
        // A summary prints rather than writes, so its path is "-", which also passes the
        // empty-name check below.
        request.pdfPath = QStringLiteral("-");
        if (line.isSet(line.by)) {
            request.by = line.value(line.by).trimmed().toLower();
            if (request.by != QLatin1String("hour") && request.by != QLatin1String("day") &&
                request.by != QLatin1String("month") && request.by != QLatin1String("year")) {
                error = QStringLiteral("--by must be hour, day, month or year, not \"%1\"")
                            .arg(line.value(line.by));
                return std::nullopt;
            }
        }
        const QString format = line.value(line.format).toLower();
        // --format is checked only when given; when absent, format is empty and the summary is
        // CSV.
        if (line.isSet(line.format) && format != QLatin1String("csv") &&
            format != QLatin1String("json")) {
            error = QStringLiteral("--format must be csv or json with --summary, not \"%1\"")
                        .arg(line.value(line.format));
            return std::nullopt;
        }
        request.json = format == QLatin1String("json");
    } else {
        request.pdfPath = line.value(file);
    }
    // An empty file name is refused with the name of the option that was given, as in "--export
    // needs a file name".
    if (request.pdfPath.isEmpty()) {
        error = QStringLiteral("--%1 needs a file name").arg(file.names().constFirst());
        return std::nullopt;
    }
    if (charting) {
        request.kind = ReportRequest::Chart;
        // Only the suffix decides the chart's kind, compared without regard to case.
        const QString suffix = QFileInfo(request.pdfPath).suffix().toLower();
        if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf")) {
            error = QStringLiteral("--chart writes a .png or .pdf file, not \"%1\"")
                        .arg(request.pdfPath);
            return std::nullopt;
        }
        if (line.isSet(line.measure)) {
            request.measure = line.value(line.measure).trimmed().toLower();
            if (request.measure != QLatin1String("time") &&
                request.measure != QLatin1String("cost") &&
                request.measure != QLatin1String("traffic")) {
                error = QStringLiteral("--measure must be time, cost or traffic, not \"%1\"")
                            .arg(line.value(line.measure));
                return std::nullopt;
            }
        }
    }
    if (exporting) {
        // The export kind replaces whatever kind was set above; exportKind writes its own message
        // on failure.
        const std::optional<ReportRequest::Kind> kind = exportKind(line, request.pdfPath, error);
        if (!kind)
            return std::nullopt;
        request.kind = *kind;
    }
    // The optional is assigned inside the condition, and an empty result means numberOf has
    // already set error.
    if (line.isSet(line.month) &&
        !(request.month = numberOf(line, line.month, 1, 12, "a month", error)))
        return std::nullopt;
    if (line.isSet(line.year) &&
        !(request.year = numberOf(line, line.year, 2000, 2099, "a year", error)))
        return std::nullopt;
    // Days instead of a month and a year: from one day to another, or counted back from today.
    const bool days = line.isSet(line.from) || line.isSet(line.to) || line.isSet(line.range);
    if (days && (line.isSet(line.month) || line.isSet(line.year))) {
        error = QStringLiteral("--from, --to and --range go in place of --month and --year");
        return std::nullopt;
    }
    if (line.isSet(line.range) && (line.isSet(line.from) || line.isSet(line.to))) {
        error = QStringLiteral("--range goes in place of --from and --to");
        return std::nullopt;
    }
    // --from and --to must come together, and --range excludes both.
    if (line.isSet(line.from) != line.isSet(line.to)) {
        error = QStringLiteral("--from and --to go together");
        return std::nullopt;
    }
    if (line.isSet(line.from)) {
        // error is empty on reaching here, since each earlier failure returned. Both days are
        // parsed before testing it, so when both are wrong only the message for --to remains.
        const auto day = [&](const QCommandLineOption& option) {
            const QDate date = QDate::fromString(line.value(option).trimmed(), Qt::ISODate);
            if (!date.isValid())
                error = QStringLiteral("--%1 must be a day, YYYY-MM-DD, not \"%2\"")
                            .arg(option.names().constFirst(), line.value(option));
            return date;
        };
        request.from = day(line.from);
        request.to = day(line.to);
        if (!error.isEmpty())
            return std::nullopt;
        // The same day for both is allowed; only a --to earlier than --from is refused.
        if (*request.to < *request.from) {
            error = QStringLiteral("--to is a day before --from");
            return std::nullopt;
        }
    }
    if (line.isSet(line.range)) {
        const QString name = line.value(line.range).trimmed().toLower();
        const QStringList names = reportRangeNames();
        // The range name is trimmed and lower-cased before matching, so "Week" is accepted.
        if (!names.contains(name)) {
            error = QStringLiteral("--range must be %1, not \"%2\"")
                        .arg(names.join(QStringLiteral(", ")), line.value(line.range));
            return std::nullopt;
        }
        request.range = name;
    }
    if (line.isSet(line.machine)) {
        if (line.value(line.machine).trimmed().isEmpty()) {
            error = QStringLiteral("--machine needs a machine's name, or All");
            return std::nullopt;
        }
        // The machine's name is kept trimmed; a name of only spaces is refused above.
        request.machine = line.value(line.machine).trimmed();
    }
    if (line.isSet(line.entry)) {
        // The entry is kept as typed, spaces included; only an empty value is refused.
        if (line.value(line.entry).isEmpty()) {
            error = QStringLiteral("--entry needs an entry name");
            return std::nullopt;
        }
        request.entry = line.value(line.entry);
    }
    return request;
}

// Why options that go together do not; empty when they do.
QString combinationError(const CommandLine& line)
{
    const bool exporting = line.isSet(line.exportFile), charting = line.isSet(line.chart);
    const bool summing = line.isSet(line.summary);
    const bool report = line.isSet(line.reportPdf) || charting || summing;
    const bool tariff = line.isSet(line.tariff);
    // --tariff excludes every other action, and returns before the later checks, which therefore
    // never see its file or its --clear.
    if (tariff && (report || exporting || line.isSet(line.plan) || line.isSet(line.status) ||
                   line.isSet(line.autostart) || line.isSet(line.initSharedLog) ||
                   line.isSet(line.addMachine)))
        return QStringLiteral("--tariff goes on its own");
    if (line.isSet(line.show) && !tariff)
        return QStringLiteral("--show goes with --tariff");
    if (tariff) {
        const qsizetype files = line.parser.positionalArguments().size();
        // Exactly one of a file, --show or --clear is needed: "--tariff X --show FILE" counts 2
        // and is refused, as is a second file.
        const int ways = int(line.isSet(line.show)) + int(line.isSet(line.clear)) + int(files > 0);
        if (ways != 1 || files > 1)
            return QStringLiteral("--tariff ENTRY takes one of a FILE, --show or --clear");
        return {};
    }
    const bool plan = line.isSet(line.plan), status = line.isSet(line.status);
    // --init-log carries its own URL, so --log is refused with it as well.
    if (line.isSet(line.initSharedLog) &&
        (report || exporting || plan || status || line.isSet(line.autostart) ||
         line.isSet(line.sharedLog)))
        return QStringLiteral("--init-log goes on its own");
    // --add-machine needs --log, which gives the URL of the database the role is made in.
    if (line.isSet(line.addMachine) && (report || exporting || plan || status ||
                                        line.isSet(line.autostart) || !line.isSet(line.sharedLog)))
        return QStringLiteral("--add-machine goes with --log URL only");
    if (line.isSet(line.readsAll) && !line.isSet(line.addMachine))
        return QStringLiteral("--reads-all goes with --add-machine");
    if (line.isSet(line.autostart) && (report || exporting || plan || status))
        return QStringLiteral("--autostart goes on its own");
    if ((plan || status) && (report || exporting || (plan && status)))
        return QStringLiteral("--plan and --status go on their own");
    if (line.isSet(line.clear) && !plan)
        return QStringLiteral("--clear goes with --plan or --tariff");
    // Positional arguments belong to --plan only here, since the tariff case has already returned.
    if (!plan && !line.parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument \"%1\"")
            .arg(line.parser.positionalArguments().first());
    // At most one of the four writing or printing actions may be given.
    if (int(line.isSet(line.reportPdf)) + int(exporting) + int(charting) + int(summing) > 1)
        return QStringLiteral("--report-pdf, --export, --chart and --summary go one at a time");
    if (line.isSet(line.by) && !summing)
        return QStringLiteral("--by goes with --summary");
    if (line.isSet(line.measure) && !charting)
        return QStringLiteral("--measure goes with --chart");
    if (line.isSet(line.format) && !exporting && !status && !summing)
        return QStringLiteral("--format goes with --export, --summary or --status");
    // The filter options need an action that lists rows.
    if (!report && !exporting &&
        (line.isSet(line.month) || line.isSet(line.year) || line.isSet(line.from) ||
         line.isSet(line.to) || line.isSet(line.range) || line.isSet(line.entry) ||
         line.isSet(line.machine)))
        return QStringLiteral("--month, --year, --from, --to, --range, --entry and --machine go "
                              "with --report-pdf, --export, --chart or --summary");
    return {};
}

// The options of the program that starts (or of the one thing it does instead); false, with
// why in error, when one is wrong.
bool readOptions(const CommandLine& line, const QString& rasEnvironment, StartupOptions& options,
                 QString& error)
{
    // Given but empty is refused; not given at all leaves the choice to the environment and the
    // default.
    if (line.isSet(line.ras) && line.value(line.ras).isEmpty()) {
        error = QStringLiteral("--ras needs a backend");
        return false;
    }
    // The option's value, empty when absent, and the environment variable both go to
    // chooseBackendSpec.
    options.rasSpec = ras::chooseBackendSpec(line.value(line.ras), rasEnvironment);
    if (line.isSet(line.data) && line.value(line.data).isEmpty()) {
        error = QStringLiteral("--data needs a folder");
        return false;
    }
    options.dataFolder = line.value(line.data);
    // The value is checked before combinationError, so a wrong on/off is reported even when the
    // combination is also wrong.
    if (line.isSet(line.autostart)) {
        const QString value = line.value(line.autostart).toLower();
        if (value != QLatin1String("on") && value != QLatin1String("off")) {
            error = QStringLiteral("--autostart must be on or off, not \"%1\"")
                        .arg(line.value(line.autostart));
            return false;
        }
        options.autostart = value == QLatin1String("on");
    }
    // error is assigned in the if's initialiser and tested there, so it stays empty when the
    // combination is fine.
    if (error = combinationError(line); !error.isEmpty())
        return false;
    for (const QCommandLineOption* option :
         {&line.sharedLog, &line.initSharedLog, &line.addMachine})
        if (line.isSet(*option) && line.value(*option).trimmed().isEmpty()) {
            error = QStringLiteral("--%1 needs a value").arg(option->names().constFirst());
            return false;
        }
    options.initSharedLog = line.isSet(line.initSharedLog);
    // The URL comes from --init-log when that is given, else from --log, and is empty when neither
    // is.
    options.sharedLog = line.value(options.initSharedLog ? line.initSharedLog : line.sharedLog);
    if (line.isSet(line.addMachine))
        options.addMachine =
            // As given: a name with spaces around it is refused, not taken for another one.
            AddMachineRequest{line.value(line.addMachine), line.isSet(line.readsAll)};
    if (line.isSet(line.plan)) {
        if (line.value(line.plan).trimmed().isEmpty()) {
            error = QStringLiteral("--plan needs an entry name");
            return false;
        }
        // The plan takes every positional argument as its name=value list.
        options.plan = PlanRequest{line.value(line.plan), line.parser.positionalArguments(),
                                   line.isSet(line.clear)};
    }
    if (line.isSet(line.tariff)) {
        if (line.value(line.tariff).trimmed().isEmpty()) {
            error = QStringLiteral("--tariff needs an entry name");
            return false;
        }
        options.tariff =
            TariffRequest{line.value(line.tariff), line.parser.positionalArguments().value(0),
                          line.isSet(line.show), line.isSet(line.clear)};
    }
    if (line.isSet(line.status)) {
        const QString format = line.value(line.format).toLower();
        if (line.isSet(line.format) && format != QLatin1String("text") &&
            format != QLatin1String("json")) {
            error = QStringLiteral("--format must be text or json with --status, not \"%1\"")
                        .arg(line.value(line.format));
            return false;
        }
        // Without --format, format is empty, so the status is text.
        options.status = StatusRequest{format == QLatin1String("json")};
    }
    if (line.isSet(line.reportPdf) || line.isSet(line.exportFile) || line.isSet(line.chart) ||
        line.isSet(line.summary)) {
        options.report = reportRequest(line, error);
        if (!options.report)
            return false;
    }
    return true;
}

} // namespace

StartupResult parseStartup(const QStringList& arguments, const QString& rasEnvironment,
                           const QString& pollEnvironment)
{
    StartupResult result;
    CommandLine line;
    // A parse failure, such as an unknown option, returns with Qt's message and no options read.
    if (!line.parser.parse(arguments)) {
        result.error = line.parser.errorText();
        return result;
    }
    // --help and --version are answered before readOptions, so they work whatever else is on the
    // line. When both are given, help wins.
    if (line.isSet(line.help)) {
        result.helpRequested = true;
        // Parsed before the application object exists: Qt does not know the program's name.
        const QString name = arguments.isEmpty() ? QStringLiteral("dialtally")
                                                 : QFileInfo(arguments.first()).fileName();
        // Any "<executable_name>" in the text is replaced with the file name of the first
        // argument, or "dialtally" when there are no arguments.
        result.helpText = line.parser.helpText().replace(QStringLiteral("<executable_name>"), name);
        return result;
    }
    if (line.isSet(line.version)) {
        result.helpRequested = true;
        result.helpText = QStringLiteral("dialtally %1\n").arg(programVersion());
        return result;
    }
    if (!readOptions(line, rasEnvironment, result.options, result.error))
        return result;
    // The poll variable is read only when the options are valid. "250" sets 250 ms, while "0" or
    // "abc" set an error and leave the interval as it was.
    if (!pollEnvironment.isEmpty()) {
        bool ok = false;
        const int ms = pollEnvironment.toInt(&ok);
        if (ok && ms > 0)
            result.options.pollIntervalMs = ms;
        else
            result.error =
                QStringLiteral("DIALTALLY_POLL_MS must be a positive number of milliseconds");
    }
    return result;
}

namespace {

// An option's forms as typed: "--export FILE", "-h, --help".
QString optionForms(const QCommandLineOption& option)
{
    QStringList forms;
    for (const QString& name : option.names())
        forms << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString text = forms.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += QLatin1Char(' ') + option.valueName();
    return text;
}

QString roffEscaped(QString text)
{
    // Backslashes are escaped first; escaping them after the dashes would double the backslash of
    // each "\-".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // A line starting with '.' or '\'' would be taken by roff as a request; "\&" in front keeps it
    // as text.
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

QList<QCommandLineOption> documentedOptions(const CommandLine& line)
{
    // --help comes first, then the options in their --help order.
    return QList<QCommandLineOption>{line.help} + line.listed();
}

} // namespace

QString commandLineManual()
{
    // The manual page uses this platform's texts, the default audience.
    const CommandLine line;
    QString roff;
    for (const QCommandLineOption& option : documentedOptions(line)) {
        QStringList forms;
        for (const QString& name : option.names())
            forms << QStringLiteral("\\fB%1\\fR")
                         .arg(roffEscaped(
                             (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) +
                             name));
        // Each option is a tagged paragraph: its forms in bold, its value name in italics, its
        // description below.
        roff += QStringLiteral(".TP\n") + forms.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            roff += QStringLiteral(" \\fI%1\\fR").arg(roffEscaped(option.valueName()));
        roff += QLatin1Char('\n') + roffEscaped(option.description()) + QLatin1Char('\n');
    }
    return roff;
}

QString commandLineHelpPage()
{
    // The help page describes every platform, so its --ras and --data texts name both Linux and
    // Windows.
    const CommandLine line(CommandLine::EveryPlatform);
    QString html = QStringLiteral("<dl>\n");
    for (const QCommandLineOption& option : documentedOptions(line))
        html += QStringLiteral("<dt><code>%1</code></dt>\n<dd>%2</dd>\n")
                    .arg(optionForms(option).toHtmlEscaped(), option.description().toHtmlEscaped());
    return html + QStringLiteral("</dl>\n");
}
