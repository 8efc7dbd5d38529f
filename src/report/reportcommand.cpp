/*
 * Fills a UsageReport form with captions from the heading and the totals, a row source that adds
 * each row's cost and traffic as text fields, a check comparing the rows read with the counted
 * total, and a drawing of the same rows' chart. The source and the check share one tally. Each
 * time the report asks for a new row source, a fresh Tally replaces the last, so rowsProblem
 * judges only the latest rendering; before any rendering it reports nothing.
 */
#include "reportcommand.h"

#include "chartpainter.h"
#include "pricebook.h"
#include "traffic.h"
#include "usagereport.h"

#include <QPainter>
#include <QSqlField>

#include <memory>

namespace {
QString orAll(const QString& text)
{
    // An empty heading text is captioned "All".
    return text.isEmpty() ? QStringLiteral("All") : text;
}
} // namespace

void prepareReport(UsageReport& form, const ReportHeading& heading, const LogTotalsText& totals,
                   const QSqlDatabase& db, const ListedRows& rows, const QLocale& locale)
{
    form.setCaption(QStringLiteral("Lbulan"), orAll(heading.month));
    form.setCaption(QStringLiteral("Ltahun"), orAll(heading.year));
    form.setCaption(QStringLiteral("Lentry"), orAll(heading.entry));
    // With no machine in the heading, the machine label's caption is empty as well.
    form.setCaption(QStringLiteral("Lmachine1"),
                    heading.machine.isEmpty() ? QString() : QStringLiteral("Machine :"));
    form.setCaption(QStringLiteral("Lmachine"), heading.machine);
    // What the last rendering read, to check against the count.
    struct Tally {
        qint64 read = 0;
        QString error;
    };
    // A pointer to a pointer lets the check and every later source share one slot, which each
    // rendering reseats to its own Tally.
    auto tally = std::make_shared<std::shared_ptr<Tally>>();
    const qint64 counted = totals.count.toLongLong();
    // A read error reported by the cursor takes precedence over the count; otherwise a mismatch
    // between rows read and counted is described by damagedLogText.
    form.rowsProblem = [tally, counted]() -> QString {
        const std::shared_ptr<Tally> last = *tally;
        if (!last)
            return {};
        if (!last->error.isEmpty())
            return QStringLiteral("the usage log cannot be read: ") + last->error;
        return last->read == counted ? QString() : damagedLogText(last->read, counted);
    };
    form.QRSubDetail1 = [db, rows, locale, tally]() -> ReportRowSource {
        // Each rendering gets a fresh cursor, so a repeated rendering (a preview repainting) reads
        // from the first row again.
        auto cursor = std::make_shared<ListedRowCursor>(db, rows, ListedColumns::ForExport);
        auto reading = std::make_shared<Tally>();
        *tally = reading;
        return [cursor, locale, reading](QSqlRecord* row) {
            // The end of the rows and a failed read both stop here; the cursor's error text is
            // kept, and rowsProblem treats any non-empty text as a failed read.
            if (!cursor->next()) {
                reading->error = cursor->error();
                return false;
            }
            ++reading->read;
            *row = cursor->record();
            // Each line's own cost and traffic, as the grid shows them.
            const EntryPrices prices = pricesFrom(row->value(QStringLiteral("per_hour")),
                                                  row->value(QStringLiteral("per_mb")),
                                                  row->value(QStringLiteral("tariffed")));
            const QVariant charge = row->value(QStringLiteral("charge"));
            QSqlField cost(QStringLiteral("cost"), QMetaType(QMetaType::QString));
            // The cost field stays null when hasCost is false; it is told whether the row has a
            // charge.
            if (hasCost(prices, !charge.isNull()))
                cost.setValue(::cost(prices, Use{row->value(QStringLiteral("waktua")).toLongLong(),
                                                 row->value(QStringLiteral("rx")).toLongLong() +
                                                     row->value(QStringLiteral("tx")).toLongLong(),
                                                 charge.toLongLong()})
                                  .display(locale));
            QSqlField traffic(QStringLiteral("traffic"), QMetaType(QMetaType::QString));
            const QVariant down = row->value(QStringLiteral("rx"));
            // A row without rx keeps its traffic null, so its traffic cell prints empty.
            if (!down.isNull())
                traffic.setValue(trafficText(down.toULongLong() +
                                             row->value(QStringLiteral("tx")).toULongLong()));
            row->append(cost);
            row->append(traffic);
            return true;
        };
    };
    form.setCaption(QStringLiteral("Ltotaltime"), totals.time);
    form.setCaption(QStringLiteral("Ljumlahdata"), totals.count);
    form.setCaption(QStringLiteral("Ltotalcost"), totals.cost);
    form.setCaption(QStringLiteral("Ltotaltraffic"),
                    totals.trafficDetail.isEmpty() ? totals.traffic
                                                   : totals.traffic + QStringLiteral(" (") +
                                                         totals.trafficDetail + QLatin1Char(')'));

    // The chart of the same rows: their time by day, month or year.
    form.QuickRep1.chart.drawing = nullptr;
    // The days the report lists.
    if (const std::optional<UsageChart> chart = queryUsageChart(db, rows.filter, locale))
        form.QuickRep1.chart.drawing = [chart = *chart, locale](QPainter& painter,
                                                                const QRectF& box) {
            painter.setFont(chartFont());
            // A margin above, from the summary's footer.
            paintUsageChart(painter, box.adjusted(0, box.height() * 0.08, 0, 0), chart,
                            Measure::Time, locale);
        };
}

QString printerMessage()
{
    return QStringLiteral(
        "Your default printer is currently a disconnected networked perinter\n"
        "Please set your default printer to local printer and restart Dialtally ");
}
