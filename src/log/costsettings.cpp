#include "costsettings.h"

#include "entryprice.h"
#include "money.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

std::optional<QString> test_number(const QString& text)
{
    // Spaces and control characters around the number do not count.
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    QString number = text.mid(first, last - first);
    if (number.isEmpty())
        number = QStringLiteral("0");
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!plain.match(number).hasMatch())
        return std::nullopt;
    // A price the log keeps exactly and every total can add up: from zero (a price below
    // zero would lower what the other connections cost) to Money::maxPerHour.
    const std::optional<Money> price = Money::fromDecimal(number);
    if (!price || !Money::isPricePerHour(*price))
        return std::nullopt;
    return number;
}

QString invalidNumberMessage()
{
    return QStringLiteral(" Not a valid number format ,\n please use plain number with \".\" as "
                          "decimal sparator  \n Ex : 12345.98");
}

QString showcost(const QSqlDatabase& db, const QString& entry)
{
    const QVariant stored = storedEntryPrice(db, entry);
    if (stored.isNull())
        return QStringLiteral("0");
    // In plain decimal notation, as typed: a REAL reads back as "1e-05" otherwise, which
    // the dialog's own check would then refuse.
    bool number = false;
    const double value = stored.toDouble(&number);
    return number ? plainDecimal(value) : stored.toString();
}

bool writecost(const QSqlDatabase& db, const QString& entry, const QString& cost)
{
    QString error;
    if (setEntryPrice(db, entry, cost, error))
        return true;
    qWarning("dialtally: the cost was not saved: %s", qUtf8Printable(error));
    return false;
}
