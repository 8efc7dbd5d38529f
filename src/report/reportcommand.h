#pragma once
// The usage report's content: the filter's heading, the totals as the main window shows them,
// and the rows it lists with each one's cost (in the locale's digits) and traffic.

#include "logview.h"

#include <QSqlDatabase>

class UsageReport;

struct ReportHeading {
    QString month, year, entry; // what the filter lists show; "All" stands for an empty text
    QString machine = {};       // the shared log's machine listed, or "All"; empty: this one's log
};

void prepareReport(UsageReport& form, const ReportHeading& heading, const LogTotalsText& totals,
                   const QSqlDatabase& db, const ListedRows& rows,
                   const QLocale& locale = QLocale::system());

// The one message of a report that cannot be made.
QString printerMessage();
