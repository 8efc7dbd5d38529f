// The usage report, read back from the PDF it writes: pages, bands, order and totals.
#include "chartfile.h"
#include "chartpainter.h"
#include "exportcommand.h"
#include "logdatabase.h"
#include "logview.h"
#include "reportcli.h"
#include "reportcommand.h"
#include "reportoutput.h"
#include "reportpdf.h"
#include "summary.h"
#include "testsupport.h"
#include "uprintlog.h"
#include "usagereport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

namespace {

struct PdfWord {
    int page;
    double x, y; // points from the page's top-left corner
    QString text;
    double right = 0; // where the word ends
};

// Every word of the PDF with its page and position, through pdftotext -bbox.
QList<PdfWord> readWords(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const char* const pattern =
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)"[^>]*>([^<]*)</word>)re";
    static const QRegularExpression tag(QString::fromLatin1(pattern));
    QList<PdfWord> words;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(4);
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words << PdfWord{page, m.captured(1).toDouble(), m.captured(2).toDouble(), text,
                         m.captured(3).toDouble()};
    }
    return words;
}

QList<PdfWord> find(const QList<PdfWord>& words, const QString& text)
{
    QList<PdfWord> found;
    for (const PdfWord& w : words)
        if (w.text == text)
            found << w;
    return found;
}

// The words of the report without those of the chart after its summary (from the chart's
// heading, "... — time", on).
QList<PdfWord> withoutChart(const QList<PdfWord>& words)
{
    const QList<PdfWord> dash = find(words, QStringLiteral("\u2014"));
    if (dash.isEmpty())
        return words;
    QList<PdfWord> report;
    for (const PdfWord& w : words)
        if (w.page < dash.last().page || w.y < dash.last().y - 1)
            report << w;
    return report;
}

int pageCount(const QList<PdfWord>& words)
{
    int pages = 0;
    for (const PdfWord& w : words)
        pages = std::max(pages, w.page);
    return pages;
}

constexpr double mmToPt = 72.0 / 25.4;

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QFAIL("pdftotext (poppler-utils) is needed to read the reports back");
    }
    void init()
    {
        m_dir = std::make_unique<TempWorkdir>();
        m_log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        m_pdf = m_dir->file(QStringLiteral("report.pdf"));
    }
    void cleanup()
    {
        m_log.reset();
        m_dir.reset();
    }

    // Rows "E1" (oldest) to "En" (newest), durations "0:0:i", one per second.
    void addRows(int n, const QByteArray& month = "03")
    {
        QList<LogRow> rows;
        for (int i = 1; i <= n; ++i)
            rows.append({"E" + QByteArray::number(i), month, "26", i});
        insertLogRows(m_log->connection(), rows);
    }

    // The report as the main window would make it for the filter.
    QList<PdfWord> report(const FilterChoice& choice, const ReportHeading& heading)
    {
        LogView view(m_log->connection(), QLocale(QLocale::English, QLocale::UnitedStates));
        view.sortlog(choice);
        if (!view.showlog())
            return {};
        TFprintlog form;
        prepareReport(form, heading, view.totals(), m_log->connection(), view.listed(),
                      QLocale(QLocale::English, QLocale::UnitedStates));
        QString error;
        if (!writeReportPdf(form, m_pdf, error)) {
            qWarning("%s", qPrintable(error));
            return {};
        }
        return readWords(m_pdf);
    }

    void linesFlowOntoFurtherPages()
    {
        addRows(120);
        const QList<PdfWord> words =
            report({QStringLiteral("All"), 3, QStringLiteral("March"), 26, QStringLiteral("2026")},
                   {QStringLiteral("March"), QStringLiteral("2026"), QStringLiteral("All")});
        QVERIFY(pageCount(words) >= 3);
        // Title and headings once, on page 1.
        QCOMPARE(find(words, QStringLiteral("networking")).size(), 1);
        QCOMPARE(find(words, QStringLiteral("networking")).first().page, 1);
        QCOMPARE(find(words, QStringLiteral("Date")).size(), 1);
        QCOMPARE(find(withoutChart(words), QStringLiteral("March")).size(), 1);
        // Every row once, newest first, each line 5.29 mm below the one before.
        QList<PdfWord> lines;
        for (int i = 120; i >= 1; --i) {
            const QList<PdfWord> w = find(words, QStringLiteral("E%1").arg(i));
            QCOMPARE(w.size(), 1);
            lines << w.first();
        }
        for (int i = 1; i < lines.size(); ++i) {
            const PdfWord& a = lines[i - 1];
            const PdfWord& b = lines[i];
            QVERIFY(b.page > a.page || (b.page == a.page && b.y > a.y));
            if (a.page == b.page)
                QVERIFY(qAbs(b.y - a.y - 5.29 * mmToPt) < 0.2);
        }
        QCOMPARE(lines.first().page, 1);
        // Later pages start at the top margin with detail lines only.
        const auto secondPageFirst =
            std::find_if(lines.begin(), lines.end(), [](const PdfWord& w) { return w.page == 2; });
        QVERIFY(secondPageFirst->y < 12.7 * mmToPt + 3);
        // The summary follows the last line, with the window's totals.
        const PdfWord summary = find(words, QStringLiteral("Summary")).value(0);
        QCOMPARE(summary.page, lines.last().page);
        QVERIFY(summary.y > lines.last().y);
        QCOMPARE(find(words, QStringLiteral("120")).value(0).page, summary.page); // the count
        QCOMPARE(find(words, QStringLiteral("2:1:0")).size(), 1);                 // 7260 s
        QCOMPARE(find(words, QStringLiteral("0.00")).size(), 1);
    }

    void emptyReportHasOneEmptyLine()
    {
        addRows(3, "04");
        const QList<PdfWord> words = report({QString(), 3, QStringLiteral("March"), -1, QString()},
                                            {QStringLiteral("March"), QString(), QString()});
        QCOMPARE(pageCount(words), 1);
        QCOMPARE(find(words, QStringLiteral("All")).size(), 2); // empty year and entry read "All"
        QVERIFY(find(words, QStringLiteral("E1")).isEmpty());
        const PdfWord heading = find(words, QStringLiteral("Duration")).value(0);
        const PdfWord summary = find(words, QStringLiteral("Summary")).value(0);
        // Headings, one empty detail line, then the summary band.
        QVERIFY(summary.y - heading.y > (6.61 + 5.29) * mmToPt - 1);
        QCOMPARE(find(words, QStringLiteral("0")).size(), 3); // count, time and traffic
        QCOMPARE(find(words, QStringLiteral("0.00")).size(), 1);
    }

    // The heading's month, however long its name, stops short of "Year :" (the positions are
    // the report's own); a short one is printed whole.
    void longMonthStaysClearOfTheYear_data()
    {
        QTest::addColumn<QString>("month");
        QTest::newRow("September") << QStringLiteral("September");
        QTest::newRow("May") << QStringLiteral("May");
        QTest::newRow("a month name longer than any")
            << QStringLiteral("Septembermonthofthelongname");
    }
    void longMonthStaysClearOfTheYear()
    {
        QFETCH(QString, month);
        addRows(1, "09");
        const QList<PdfWord> words = report({QString(), 9, month, 26, QStringLiteral("2026")},
                                            {month, QStringLiteral("2026"), QString()});
        const PdfWord year = find(words, QStringLiteral("Year")).value(0);
        const PdfWord label = find(words, QStringLiteral("Month")).value(0);
        PdfWord shown;
        for (const PdfWord& w : words)
            if (w.page == 1 && qAbs(w.y - label.y) < 3 && w.x > label.right && w.x < year.x)
                shown = w;
        QVERIFY2(!shown.text.isEmpty(), "no month in the heading");
        QVERIFY2(shown.right < year.x - 1, qPrintable(shown.text));
        if (month.size() < 10)
            QCOMPARE(shown.text, month);
        else
            QVERIFY(shown.text.endsWith(QChar(0x2026)));
    }

    void longEntryWrapsInsideItsBox()
    {
        insertLogRows(m_log->connection(),
                      {{"Alpha Bravo Charlie Delta Echo Foxtrot Golf Hotel", "03", "26", 1},
                       {"Next", "03", "26", 2}});
        const QList<PdfWord> words = report({QString(), 0, QString(), 0, QString()}, {});
        QVERIFY(!find(words, QStringLiteral("Alpha")).isEmpty());
        QVERIFY(find(words, QStringLiteral("Hotel")).isEmpty()); // the second line is cut off
        const PdfWord next = find(words, QStringLiteral("Next")).value(0);
        const PdfWord alpha = find(words, QStringLiteral("Alpha")).value(0);
        QVERIFY(qAbs(alpha.y - next.y - 5.29 * mmToPt) < 0.2);
    }

    // Each line carries its traffic and cost between the entry and the duration, aligned on
    // the right of their boxes; the widest figures a line can hold (a long name, a thousand
    // hours at the highest price, the most traffic) stay in their columns, each at least a
    // millimetre from the next, the headings too.
    void linesCarryTheirTrafficAndCost()
    {
        const QByteArray longName = "Internet " + QByteArray(51, 'W');
        insertLogRows(m_log->connection(),
                      {{"Home", "03", "26", 3601},
                       {"Dear", "03", "26", 359999, "99:59:59"},
                       {longName.constData(), "03", "26", 3'600'000, "1000:0:0"}});
        QSqlQuery q(m_log->connection());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO traffic (id,rx,tx) VALUES (1,1200000,50000), "
                                      "(3, 999000000000000, 0)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO harga (entry,harga) VALUES ('Home', "
                                      "'12345.9876'), ('Dear', '99999999.9999'), ('%1', "
                                      "'99999999.9999')")
                           .arg(QString::fromLatin1(longName))));
        const QList<PdfWord> words = report({QString(), 0, QString(), 0, QString()}, {});
        const auto word = [&](const QString& text) {
            const PdfWord w = find(words, text).value(0);
            if (w.text.isEmpty())
                qWarning("no word \"%s\" in the report", qPrintable(text));
            return w;
        };
        const PdfWord cost = word(QStringLiteral("12,349.42"));
        const PdfWord megabytes = word(QStringLiteral("MB"));
        QVERIFY(!cost.text.isEmpty() && !megabytes.text.isEmpty());
        QVERIFY2(qAbs(cost.right - 155.5 * mmToPt - 12.7 * mmToPt) < 1.5, qPrintable(cost.text));
        QVERIFY(qAbs(megabytes.right - 132.5 * mmToPt - 12.7 * mmToPt) < 1.5);
        QCOMPARE(find(words, QStringLiteral("Traffic")).size(), 1);
        QCOMPARE(find(words, QStringLiteral("Cost")).size(), 1);

        // Left to right on one line, each word ends a millimetre before the next begins.
        const auto apart = [](const QList<PdfWord>& line) {
            for (qsizetype i = 1; i < line.size(); ++i)
                if (line[i].text.isEmpty() || line[i - 1].text.isEmpty() ||
                    line[i].x - line[i - 1].right < 1.0 * mmToPt || line[i].page != line[0].page ||
                    qAbs(line[i].y - line[0].y) > 3)
                    return QStringLiteral("\"%1\" and \"%2\"").arg(line[i - 1].text, line[i].text);
            return QString();
        };
        const QString headings =
            apart({word(QStringLiteral("entry")), word(QStringLiteral("Traffic")),
                   word(QStringLiteral("Cost")), word(QStringLiteral("Duration"))});
        QVERIFY2(headings.isEmpty(), qPrintable(headings));
        // Nearly 100 hours at the highest price, whole.
        const QString dear =
            apart({word(QStringLiteral("Dear")), word(QStringLiteral("9,999,972,222.21")),
                   word(QStringLiteral("99:59:59"))});
        QVERIFY2(dear.isEmpty(), qPrintable(dear));
        // A thousand hours at the highest price and a long name: narrowed, whole, apart.
        const PdfWord name = word(QStringLiteral("Internet"));
        // (The traffic's figure and its unit are one column.)
        const QString widest =
            apart({name, word(QStringLiteral("999.0"))}) +
            apart({word(QStringLiteral("TB")), word(QStringLiteral("99,999,999,999.90")),
                   word(QStringLiteral("1000:0:0"))});
        QVERIFY2(widest.isEmpty(), qPrintable(widest));
        QVERIFY(word(QStringLiteral("1000:0:0")).right < (183.89 + 12.7) * mmToPt);
    }

    // Rows that the log does not give up to the count of its listing (a damaged log, one that
    // cannot be read halfway): no report and no export passes for complete; a file they would
    // replace keeps what it held.
    void partOfTheRowsIsNoReport()
    {
        insertLogRows(m_log->connection(), {{"Home", "03", "26", 60}, {"Home", "03", "26", 61}});
        writeFile(m_pdf, "an earlier report");
        const ListedRows listed{::sortlog({QString(), 0, QString(), 0, QString()}), -1};
        std::optional<LogTotals> totals = queryTotals(m_log->connection(), listed.filter);
        QVERIFY(totals);
        totals->count += 1000; // what the damaged log counts beyond what it gives
        UsageReport form;
        prepareReport(form, {}, totalsText(*totals, QLocale::c()), m_log->connection(), listed);
        QString error;
        QVERIFY(!writeReportPdf(form, m_pdf, error));
        QVERIFY2(error.contains(QStringLiteral("gave 2 of the 1002 rows")), qPrintable(error));
        QFile kept(m_pdf);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("an earlier report"));

        for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Json}) {
            error.clear();
            QVERIFY(exportListed(m_log->connection(), listed, *totals, format, error).isEmpty());
            QVERIFY2(error.contains(QStringLiteral("it is damaged")), qPrintable(error));
        }
        totals->count -= 1000; // as counted: whole
        QVERIFY(!exportListed(m_log->connection(), listed, *totals, ExportFormat::Json, error)
                     .isEmpty());
    }

    // The rows summed by day (the start kept, else the date text; a date that cannot be read
    // apart), month or year, priced as the totals are, in CSV and JSON.
    void summaryByPeriod_data()
    {
        QTest::addColumn<int>("by");
        QTest::addColumn<QByteArray>("csv");
        QTest::newRow("day") << int(SummaryPeriod::Day)
                             << QByteArray("period,count,seconds,bytes,cost\r\n"
                                           "2026-02-01,1,60,0,0.00\r\n"
                                           "2026-03-07,1,3600,1500,2.00\r\n"
                                           "2026-03-08,1,1800,0,1.00\r\n"
                                           ",1,30,0,0.02\r\n");
        QTest::newRow("month") << int(SummaryPeriod::Month)
                               << QByteArray("period,count,seconds,bytes,cost\r\n"
                                             "2026-02,1,60,0,0.00\r\n"
                                             "2026-03,3,5430,1500,3.02\r\n");
        QTest::newRow("year") << int(SummaryPeriod::Year)
                              << QByteArray("period,count,seconds,bytes,cost\r\n"
                                            "2026,4,5490,1500,3.02\r\n");
    }
    void summaryByPeriod()
    {
        QFETCH(int, by);
        QFETCH(QByteArray, csv);
        QSqlQuery q(m_log->connection());
        for (const char* statement :
             {"INSERT INTO log (waktu, Usera, Entry, Duration, tanggal, speed, bulan, tahun, "
              "waktua) VALUES ('10:00:00', 'Local', 'Home', '1:0:0', '3/7/26', 0, '03', '26', "
              "3600), ('10:00:00', 'Local', 'Home', '0:30:0', '3/8/26', 0, '03', '26', 1800), "
              "('10:00:00', 'Local', 'Work', '0:1:0', '2/1/26', 0, '02', '26', 60), "
              "('10:00:00', 'Local', 'Home', '0:0:30', 'garbled', 0, '03', '26', 30)",
              "INSERT INTO rowstart (id, started) VALUES (1, '2026-03-07T10:00:00Z')",
              "INSERT INTO traffic (id, rx, tx) VALUES (1, 1000, 500)",
              "INSERT INTO harga VALUES ('Home', 2)"})
            QVERIFY2(q.exec(QString::fromLatin1(statement)), qPrintable(q.lastError().text()));
        const ListedRows listed{::sortlog({QString(), 0, QString(), 0, QString()}), -1};
        QString error;
        const std::optional<Summary> summary =
            querySummary(m_log->connection(), listed, SummaryPeriod(by), error);
        QVERIFY2(summary, qPrintable(error));
        QCOMPARE(summaryText(*summary, false), csv);
        const QJsonObject json = QJsonDocument::fromJson(summaryText(*summary, true)).object();
        const QJsonArray rows = json.value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), qsizetype(summary->lines.size()));
        QCOMPARE(rows.first().toObject().value(QStringLiteral("period")).toString(),
                 summary->lines.front().period);
        const QJsonObject totals = json.value(QStringLiteral("totals")).toObject();
        QCOMPARE(totals.value(QStringLiteral("count")).toInteger(), 4);
        QCOMPARE(totals.value(QStringLiteral("seconds")).toInteger(), 5490);
        QCOMPARE(totals.value(QStringLiteral("bytes")).toInteger(), 1500);
        QCOMPARE(totals.value(QStringLiteral("cost")).toDouble(), 3.02);
        if (SummaryPeriod(by) == SummaryPeriod::Day)
            QVERIFY(rows.last().toObject().value(QStringLiteral("period")).isNull());
    }

    void commandLineReport()
    {
        addRows(5);
        insertLogRows(m_log->connection(), {{"e3", "03", "25", 9}});
        ReportRequest request;
        request.pdfPath = m_pdf;
        request.month = 3;
        request.year = 2026;
        request.entry = QStringLiteral("e3");
        QString error;
        QCOMPARE(writeRequestedReport(request, QStringLiteral("config/log.db"), error), 0);
        const QList<PdfWord> words = readWords(m_pdf);
        QCOMPARE(find(words, QStringLiteral("E3")).size(), 1); // any case; not the 2025 row
        QCOMPARE(find(withoutChart(words), QStringLiteral("March")).size(), 1);
        QCOMPARE(find(withoutChart(words), QStringLiteral("2026")).size(), 1);
        QCOMPARE(find(words, QStringLiteral("0:0:3")).size(), 2); // the line and the total time

        request.pdfPath = m_dir->file(QStringLiteral("no/such/folder/report.pdf"));
        QCOMPARE(writeRequestedReport(request, QStringLiteral("config/log.db"), error), 1);
        QVERIFY2(error.contains(QStringLiteral("cannot write")), qPrintable(error));
        QCOMPARE(writeRequestedReport(request, QStringLiteral("config/missing.db"), error), 1);
        QVERIFY(!QFile::exists(QStringLiteral("config/missing.db")));
    }

    // A log last written by an older version (or another program) has only the log and its
    // prices: every file the command line writes is made from it, and it stays as it was.
    void olderLogIsReadAsItIs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::newRow("report") << int(ReportRequest::Pdf) << "old.pdf";
        QTest::newRow("CSV") << int(ReportRequest::Csv) << "old.csv";
        QTest::newRow("JSON") << int(ReportRequest::Json) << "old.json";
        QTest::newRow("chart") << int(ReportRequest::Chart) << "old.png";
    }
    void olderLogIsReadAsItIs()
    {
        QFETCH(int, kind);
        QFETCH(QString, file);
        const QString path = m_dir->file(QStringLiteral("config/old.db"));
        QVERIFY(writeOlderLog(
            path, {QStringLiteral("INSERT INTO log (waktu, Usera, Entry, Duration, tanggal, "
                                  "speed, bulan, tahun, waktua) VALUES ('10:00:00', 'u', "
                                  "'Home', '0:1:0', '01/03/2026', 0, '03', '2026', 60)"),
                   QStringLiteral("INSERT INTO harga VALUES ('Home', 1000)")}));
        const QByteArray before = readBytes(path);
        ReportRequest request;
        request.kind = ReportRequest::Kind(kind);
        request.pdfPath = m_dir->file(file);
        QString error;
        QCOMPARE(writeRequestedReport(request, path, error), 0);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(QFileInfo(request.pdfPath).size() > 0);
        QCOMPARE(readBytes(path), before);
    }
    static QByteArray readBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The chart drawn at a known size: each bar's height in pixels is its figure over the
    // axis's top; traffic stacks what was sent on what was received; the allowance a day is
    // drawn across at its height.
    void chartBarsAreProportional_data()
    {
        QTest::addColumn<int>("measure");
        QTest::addColumn<QList<qint64>>("values"); // a bar each (traffic: received, then sent)
        QTest::addColumn<qint64>("allowance");     // a day; -1: none
        QTest::newRow("empty month") << int(Measure::Time) << QList<qint64>(31, 0) << qint64(-1);
        QList<qint64> one(30, 0);
        one[6] = 3600;
        QTest::newRow("one day") << int(Measure::Time) << one << qint64(-1);
        QList<qint64> every;
        for (int d = 1; d <= 31; ++d)
            every << d * 100;
        QTest::newRow("31 days") << int(Measure::Time) << every << qint64(-1);
        QList<qint64> over(28, 600);
        over[3] = 5400;
        QTest::newRow("a day over the allowance") << int(Measure::Time) << over << qint64(3600);
        QList<qint64> cost(31, 0);
        cost[0] = 12'345;
        cost[30] = 100'000;
        QTest::newRow("cost only") << int(Measure::Cost) << cost << qint64(-1);
        QList<qint64> traffic(31 * 2, 0);
        traffic[2 * 4] = 3'000'000;     // received on the 5th
        traffic[2 * 4 + 1] = 1'000'000; // sent
        traffic[2 * 9 + 1] = 2'500'000; // only sent on the 10th
        QTest::newRow("traffic only") << int(Measure::Traffic) << traffic << qint64(-1);
    }
    void chartBarsAreProportional()
    {
        QFETCH(int, measure);
        QFETCH(QList<qint64>, values);
        QFETCH(qint64, allowance);
        const auto m = Measure(measure);
        const bool traffic = m == Measure::Traffic;
        UsageChart chart;
        const int bars = int(traffic ? values.size() / 2 : values.size());
        for (int i = 0; i < bars; ++i) {
            ChartBar bar;
            bar.label = QString::number(i + 1);
            if (m == Measure::Time)
                bar.seconds = values[i];
            else if (m == Measure::Cost)
                bar.cost.add(3600, Money::fromUnits(values[i])); // an hour at the price
            else {
                bar.down = values[2 * i];
                bar.up = values[2 * i + 1];
            }
            chart.bars.push_back(bar);
        }
        if (allowance >= 0)
            chart.allowedSecondsADay = allowance;
        QImage image(chartImageWidth, chartImageHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QFont font = chartFont();
        font.setPixelSize(14);
        const QRectF area(10, 10, chartImageWidth - 20, chartImageHeight - 20);
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        {
            QPainter painter(&image);
            painter.setFont(font);
            paintUsageChart(painter, area, chart, m, locale);
        }
        const ChartGeometry g(area, chart, m, locale, QFontMetricsF(font, &image));
        const double perUnit = g.plot.height() / double(g.top);
        // Pixels of a colour straight up from the axis at the bar's middle.
        const auto run = [&](int x, int fromY, const QColor& colour) {
            int y = fromY;
            while (y > 0 && image.pixelColor(x, y) == colour)
                --y;
            return fromY - y;
        };
        const QColor received(40, 90, 170), sent(240, 150, 40);
        const int axis = int(std::floor(g.plot.bottom() - 0.5)); // the last row above the axis
        for (int i = 0; i < bars; ++i) {
            const int x = int(g.bar(std::size_t(i), 0).center().x());
            const ChartBar& bar = chart.bars[std::size_t(i)];
            const qint64 below = traffic ? bar.down : UsageChart::value(bar, m);
            const int height = run(x, axis, received);
            QVERIFY2(std::abs(height - below * perUnit) <= 1.5,
                     qPrintable(QStringLiteral("bar %1: %2 pixels for %3")
                                    .arg(i + 1)
                                    .arg(height)
                                    .arg(below * perUnit)));
            if (traffic) {
                const int upper = run(x, axis - height, sent);
                QVERIFY2(std::abs(upper - bar.up * perUnit) <= 1.5,
                         qPrintable(QStringLiteral("sent on bar %1: %2 pixels for %3")
                                        .arg(i + 1)
                                        .arg(upper)
                                        .arg(bar.up * perUnit)));
            }
        }
        if (allowance >= 0) {
            // The dashed line crosses the plot at the allowance's height, above the short bars.
            const int y = int(std::round(g.plot.bottom() - allowance * perUnit));
            int red = 0;
            for (int x = int(g.plot.left()); x < int(g.plot.right()); ++x)
                for (int dy = -1; dy <= 1; ++dy)
                    if (image.pixelColor(x, y + dy).red() > 150 &&
                        image.pixelColor(x, y + dy).green() < 100)
                        ++red;
            QVERIFY2(red > g.plot.width() / 4, qPrintable(QString::number(red)));
        }
    }

    // The chart from the command line, as a PDF: its heading and its axes' labels read back.
    void chartFromTheCommandLine()
    {
        QSqlQuery q(m_log->connection());
        for (const auto& [day, seconds] : {std::pair{"3/1/26", 600}, {"3/15/26", 1800}})
            QVERIFY(q.exec(QStringLiteral("INSERT INTO log (waktu, Usera, Entry, tanggal, bulan, "
                                          "tahun, waktua) VALUES ('10:00:00', 'Local', 'Home', "
                                          "'%1', '03', '26', %2)")
                               .arg(QLatin1String(day))
                               .arg(seconds)));
        ReportRequest request;
        request.kind = ReportRequest::Chart;
        request.pdfPath = m_dir->file(QStringLiteral("chart.pdf"));
        request.month = 3;
        request.year = 2026;
        QString error;
        QCOMPARE(writeRequestedReport(request, QStringLiteral("config/log.db"), error), 0);
        const QList<PdfWord> words = readWords(request.pdfPath);
        QCOMPARE(find(words, QStringLiteral("March")).size(), 1);
        QCOMPARE(find(words, QStringLiteral("time")).size(), 1);
        QCOMPARE(find(words, QStringLiteral("0:30:0")).size(), 1); // the axis's top
        QCOMPARE(find(words, QStringLiteral("0:0:0")).size(), 1);
        const QList<PdfWord> first = find(words, QStringLiteral("1")),
                             last = find(words, QStringLiteral("31"));
        QCOMPARE(first.size(), 1);
        QCOMPARE(last.size(), 1);
        QVERIFY(first[0].x < last[0].x);
        QCOMPARE(first[0].y, last[0].y); // one line of days under the bars
        QVERIFY(find(words, QStringLiteral("0:30:0"))[0].y < first[0].y);

        // The report of the same rows carries the chart after its summary.
        const QList<PdfWord> inReport =
            report({QStringLiteral("All"), 3, QStringLiteral("March"), 26, QStringLiteral("2026")},
                   {QStringLiteral("March"), QStringLiteral("2026"), {}});
        QCOMPARE(find(inReport, QStringLiteral("31")).size(), 1);
        QVERIFY(find(inReport, QStringLiteral("31"))[0].y >
                find(inReport, QStringLiteral("Summary"))[0].y);
    }

private:
    std::unique_ptr<TempWorkdir> m_dir;
    std::unique_ptr<LogDatabase> m_log;
    QString m_pdf;
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
