#pragma once
// The usage report and the export from the command line, without any window.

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

// Writes the usage report (or the export) for the request's filter from the log at logPath.
// Returns the exit status: 0 when the file was written, else 1 with the reason in error.
int writeRequestedReport(const ReportRequest& request, const QString& logPath, QString* error);
