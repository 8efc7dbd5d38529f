#pragma once
// A provider's billing period: the days from one billing day to the day before the next.

#include <QDate>

struct BillingPeriod {
    QDate start, end; // both days belong to it
    bool contains(QDate day) const { return day >= start && day <= end; }
    qint64 days() const { return start.daysTo(end) + 1; }
    bool operator==(const BillingPeriod&) const = default;
};

// The period that holds day, for a provider that starts each period on billingDay (a day past
// a month's end is that month's last day).
BillingPeriod billingPeriod(int billingDay, QDate day);
