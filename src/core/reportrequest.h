#pragma once
// What the command line asks instead of starting: a report or an export of the log.

#include <QString>

#include <optional>

// --report-pdf, --export: write the listed rows to a file instead of starting.
struct ReportRequest {
    enum Kind { Pdf, Csv, Json };
    Kind kind = Pdf;
    QString pdfPath;          // the file to write, whatever its kind
    std::optional<int> month; // 1..12; none: every month
    std::optional<int> year;  // 2000..2099; none: every year
    std::optional<QString> entry;
};
