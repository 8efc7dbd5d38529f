#pragma once
// Which rows of the log the main window lists: the filter lists' choices turned into patterns,
// and the patterns into one SQL condition with bound values.

#include "entryname.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The ranges of days the month list offers after the months, at firstRangeIndex on.
enum class DayRange { Today, ThisWeek, Last7Days, Last30Days, BillingPeriod };
constexpr int firstRangeIndex = 13;
QStringList dayRangeNames(); // "Today", "This week", ...
// The first and last day of a range on today, for an entry billed from billingDay (1: the
// calendar month). A week begins on Monday.
std::pair<QDate, QDate> dayRangeDays(DayRange range, QDate today, int billingDay);

// What the three filter lists show.
struct FilterChoice {
    QString entryText;   // "All", an entry name, or empty when nothing is selected
    int monthIndex = -1; // 0 = All, 1..12, then the ranges of days
    QString monthText;
    int yearIndex = -1; // 0 = All, else the year - 2000 (not used with a range of days)
    QString yearText;
};

struct LogFilter {
    static QString any() { return QStringLiteral("%"); }

    QString month = any(); // "%" or two digits
    QString year = any();  // "%" or two digits
    QString entry;         // empty for every entry, else a name matched as text, any case
                           // (the condition needs the prices beside the log: pricebook.h)
    QString machine;       // in the shared log's copy: empty for every machine, else a name
    // A range of days (month and year are then "%"): the rows whose connection began on one
    // of them, by the start kept beside the row, else by its date text. datedTexts are the
    // year/month/date texts of the rows without a readable start whose day is in the range
    // (resolveDatedTexts finds them).
    QDate from, to;
    QStringList datedTexts;
    bool isRange() const { return from.isValid() && to.isValid(); }

    bool operator==(const LogFilter&) const = default;
};

// The month and year texts as the log compares them, SQLite's NOCASE: only the ASCII letters
// fold. Entry names fold in any language (entryname.h).
bool sameName(const QString& a, const QString& b);

// The patterns for the lists' current choices; a range of days is counted back from today,
// "This billing period" from billingDay (of the listed entry's plan; 1: the calendar month).
LogFilter sortlog(const FilterChoice& choice, QDate today = {}, int billingDay = 1);

// The condition over table log (alias may be empty) selecting the filter's rows, limited to
// ids up to maxId when maxId >= 0. Starts with "WHERE ".
struct SqlCondition {
    QString text;
    QVariantList values;
};
SqlCondition logCondition(const LogFilter& filter, const QString& alias, qint64 maxId = -1);

// For a range of days: finds the date texts of the rows without a readable start that fall in
// it (a few a day, however many rows). False when the log cannot be read.
bool resolveDatedTexts(const QSqlDatabase& db, LogFilter& filter);
