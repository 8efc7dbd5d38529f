/*
 * Fills a UsageReport form: the heading's fields and the log totals become captions, and the
 * detail band gets a source of the listed rows; printerMessage gives fixed text.
 */
#include "reportcommand.h"

#include "usagereport.h"

#include <memory>

namespace {
QString orAll(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("All") : text;
}
} // namespace

void prepareReport(UsageReport& form, const ReportHeading& heading, const LogTotalsText& totals,
                   const QSqlDatabase& db, const ListedRows& rows)
{
    form.setCaption(QStringLiteral("Lbulan"), orAll(heading.month));
    form.setCaption(QStringLiteral("Ltahun"), orAll(heading.year));
    form.setCaption(QStringLiteral("Lentry"), orAll(heading.entry));
    // Each call builds a fresh cursor, shared by the callable it returns, so every pass over the
    // rows starts again at the first; the callable fills row and returns false once the cursor has
    // none left.
    form.QRSubDetail1 = [db, rows]() -> ReportRowSource {
        auto cursor = std::make_shared<ListedRowCursor>(db, rows);
        return [cursor](QSqlRecord* row) {
            if (!cursor->next())
                return false;
            *row = cursor->record();
            return true;
        };
    };
    form.setCaption(QStringLiteral("Ltotaltime"), totals.time);
    form.setCaption(QStringLiteral("Ljumlahdata"), totals.count);
    form.setCaption(QStringLiteral("Ltotalcost"), totals.cost);
}

QString printerMessage()
{
    return QStringLiteral(
        "Your default printer is currently a disconnected networked perinter\n"
        "Please set your default printer to local printer and restart Dialtally ");
}
