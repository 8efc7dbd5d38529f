// The export's rows through Qt SQL.
#include "exportrows.h"

namespace {

using namespace ExportColumn;

// Reads the rows through ListedRowCursor and turns each text column from its variant into UTF-8
// held in m_texts, so the row's views stay valid until the next call overwrites those buffers.
class QtExportRows final : public ExportRowReader {
public:
    QtExportRows(const QSqlDatabase& db, const ListedRows& listed)
        : m_rows(db, listed, ListedColumns::ForExport)
    {}

    bool next(ExportRow& row) override
    {
        if (!m_rows.next())
            return false;
        // Reassigning a column's buffer invalidates the view the previous row got from it, which
        // is why ExportRow's texts last only until the next row.
        auto text = [this](int column, QByteArray& bytes) {
            bytes = m_rows.value(column).toString().toUtf8();
            return QByteArrayView(bytes);
        };
        row.date = text(Date, m_texts[0]);
        row.time = text(Time, m_texts[1]);
        row.entry = text(Entry, m_texts[2]);
        row.duration = text(Duration, m_texts[3]);
        row.started = text(Started, m_texts[4]);
        row.month = text(Month, m_texts[5]);
        row.year = text(Year, m_texts[6]);
        row.seconds = m_rows.value(Seconds).toLongLong();
        auto number = [this](int column) -> std::optional<qint64> {
            const QVariant& v = m_rows.value(column);
            // A NULL column gives no value, so an uncounted traffic, price or charge stays apart
            // from a zero.
            return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
        };
        row.down = number(Down);
        row.up = number(Up);
        // Cleared first because the prices below are set only when their column is not NULL;
        // otherwise the previous row's prices would remain.
        row.prices = {};
        if (const std::optional<qint64> perHour = number(PerHour))
            row.prices.perHour = Money::fromUnits(*perHour);
        if (const std::optional<qint64> perMegabyte = number(PerMb))
            row.prices.perMegabyte = Money::fromUnits(*perMegabyte);
        row.prices.tariffed = m_rows.value(Tariffed).toBool();
        row.charge = number(Charge);
        row.id = m_rows.value(Id).toLongLong();
        return true;
    }
    QString error() const override { return m_rows.error(); }

private:
    ListedRowCursor m_rows;
    QByteArray m_texts[7];
};

} // namespace

std::unique_ptr<ExportRowReader> openQtExportRows(const QSqlDatabase& db, const ListedRows& listed)
{
    return std::make_unique<QtExportRows>(db, listed);
}
