#include "startup.h"

#include "rasbackend.h"
#include "version.h"

#include <QCommandLineParser>
#include <QFileInfo>

QString programVersion()
{
    return QStringLiteral(DIALTALLY_VERSION);
}

StartupResult parseStartup(const QStringList& arguments, const QString& rasEnvironment,
                           const QString& pollEnvironment)
{
    StartupResult result;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Records how long each dial-up connection is online and what it costs."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption ras(
        QStringLiteral("ras"),
        QStringLiteral(
            "Dial-up backend: auto (NetworkManager when it is on the system bus, else ppp), nm, "
            "ppp, ppp:ROOT or sim:FILE (default: $DIALTALLY_RAS, else %1).")
            .arg(ras::defaultBackendSpec()),
        QStringLiteral("SPEC"));
    parser.addOption(ras);
    const QCommandLineOption reportPdf(
        QStringLiteral("report-pdf"),
        QStringLiteral("Write the usage report to FILE as PDF and exit, without starting."),
        QStringLiteral("FILE"));
    const QCommandLineOption exportFile(
        QStringLiteral("export"),
        QStringLiteral(
            "Write the listed rows and their totals to FILE and exit, without starting."),
        QStringLiteral("FILE"));
    const QCommandLineOption format(
        QStringLiteral("format"),
        QStringLiteral(
            "With --export: csv or json (default: from the file's extension, else csv)."),
        QStringLiteral("FORMAT"));
    const QCommandLineOption month(
        QStringLiteral("month"),
        QStringLiteral("With --report-pdf or --export: the month, 1 to 12."),
        QStringLiteral("1-12"));
    const QCommandLineOption year(
        QStringLiteral("year"),
        QStringLiteral("With --report-pdf or --export: the year, such as 2026."),
        QStringLiteral("YYYY"));
    const QCommandLineOption entry(
        QStringLiteral("entry"),
        QStringLiteral("With --report-pdf or --export: the dial-up entry."),
        QStringLiteral("NAME"));
    const QCommandLineOption data(
        QStringLiteral("data"),
        QStringLiteral("Keep the log, the settings and the texts in DIR (default: this folder, "
                       "or $XDG_DATA_HOME/dialtally for the installed program)."),
        QStringLiteral("DIR"));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Print the program's version and exit."));
    const QCommandLineOption autostart(
        QStringLiteral("autostart"),
        QStringLiteral("Start (on) or do not start (off) this program with its data folder "
                       "at login, as \"Start with windows\" does, and exit."),
        QStringLiteral("on|off"));
    parser.addOptions(
        {reportPdf, exportFile, format, month, year, entry, data, autostart, version});
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    if (parser.isSet(help)) {
        result.helpRequested = true;
        // Parsed before the application object exists: Qt does not know the program's name.
        const QString name = arguments.isEmpty() ? QStringLiteral("dialtally")
                                                 : QFileInfo(arguments.first()).fileName();
        result.helpText = parser.helpText().replace(QStringLiteral("<executable_name>"), name);
        return result;
    }
    if (parser.isSet(version)) {
        result.helpRequested = true;
        result.helpText = QStringLiteral("dialtally %1\n").arg(programVersion());
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error =
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return result;
    }
    if (parser.isSet(ras) && parser.value(ras).isEmpty()) {
        result.error = QStringLiteral("--ras needs a backend");
        return result;
    }
    result.options.rasSpec = ras::chooseBackendSpec(parser.value(ras), rasEnvironment);
    if (parser.isSet(data) && parser.value(data).isEmpty()) {
        result.error = QStringLiteral("--data needs a folder");
        return result;
    }
    result.options.dataFolder = parser.value(data);

    if (parser.isSet(autostart)) {
        const QString value = parser.value(autostart).toLower();
        if (value != QLatin1String("on") && value != QLatin1String("off")) {
            result.error = QStringLiteral("--autostart must be on or off, not \"%1\"")
                               .arg(parser.value(autostart));
            return result;
        }
        if (parser.isSet(reportPdf) || parser.isSet(exportFile)) {
            result.error = QStringLiteral("--autostart goes on its own");
            return result;
        }
        result.options.autostart = value == QLatin1String("on");
    }
    if (parser.isSet(reportPdf) && parser.isSet(exportFile)) {
        result.error = QStringLiteral("--report-pdf and --export go one at a time");
        return result;
    }
    if (parser.isSet(format) && !parser.isSet(exportFile)) {
        result.error = QStringLiteral("--format goes with --export");
        return result;
    }
    if (parser.isSet(reportPdf) || parser.isSet(exportFile)) {
        ReportRequest request;
        const bool exporting = parser.isSet(exportFile);
        request.pdfPath = parser.value(exporting ? exportFile : reportPdf);
        if (request.pdfPath.isEmpty()) {
            result.error = exporting ? QStringLiteral("--export needs a file name")
                                     : QStringLiteral("--report-pdf needs a file name");
            return result;
        }
        if (exporting) {
            const QString kind = parser.isSet(format)
                                     ? parser.value(format).toLower()
                                     : QFileInfo(request.pdfPath).suffix().toLower();
            if (kind == QLatin1String("json")) {
                request.kind = ReportRequest::Json;
            } else if (kind == QLatin1String("csv") || (!parser.isSet(format) && kind.isEmpty())) {
                request.kind = ReportRequest::Csv;
            } else if (parser.isSet(format)) {
                result.error = QStringLiteral("--format must be csv or json, not \"%1\"")
                                   .arg(parser.value(format));
                return result;
            } else {
                // A spreadsheet's or another program's name would get CSV it cannot open.
                result.error = QStringLiteral("--export writes CSV or JSON: \"%1\" names neither; "
                                              "add --format csv or --format json")
                                   .arg(request.pdfPath);
                return result;
            }
        }
        auto number = [&](const QCommandLineOption& option, int low, int high,
                          const char* what) -> std::optional<int> {
            bool ok = false;
            const int value = parser.value(option).trimmed().toInt(&ok);
            if (!ok || value < low || value > high) {
                result.error = QStringLiteral("--%1 must be %2 from %3 to %4, not \"%5\"")
                                   .arg(option.names().constFirst(), QString::fromLatin1(what))
                                   .arg(low)
                                   .arg(high)
                                   .arg(parser.value(option));
                return std::nullopt;
            }
            return value;
        };
        if (parser.isSet(month) && !(request.month = number(month, 1, 12, "a month")))
            return result;
        if (parser.isSet(year) && !(request.year = number(year, 2000, 2099, "a year")))
            return result;
        if (parser.isSet(entry)) {
            if (parser.value(entry).isEmpty()) {
                result.error = QStringLiteral("--entry needs an entry name");
                return result;
            }
            request.entry = parser.value(entry);
        }
        result.options.report = request;
    } else if (parser.isSet(month) || parser.isSet(year) || parser.isSet(entry)) {
        result.error =
            QStringLiteral("--month, --year and --entry go with --report-pdf or --export");
        return result;
    }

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
