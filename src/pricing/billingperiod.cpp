#include "billingperiod.h"

#include <algorithm>

namespace {

// The billing day in a month: a day past its end is its last day.
QDate billingDayIn(QDate month, int billingDay)
{
    return QDate(month.year(), month.month(), std::min(billingDay, month.daysInMonth()));
}

QDate firstOfMonth(QDate day)
{
    return QDate(day.year(), day.month(), 1);
}

} // namespace

BillingPeriod billingPeriod(int billingDay, QDate day)
{
    QDate start = billingDayIn(firstOfMonth(day), billingDay);
    if (start > day)
        start = billingDayIn(firstOfMonth(day).addMonths(-1), billingDay);
    const QDate next = billingDayIn(firstOfMonth(start).addMonths(1), billingDay);
    return {start, next.addDays(-1)};
}
