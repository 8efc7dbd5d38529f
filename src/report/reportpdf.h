#pragma once
// The usage report as a PDF file.

#include <QString>

class UsageReport;

// Writes the report to a PDF file, replacing it only once the whole report is written.
bool writeReportPdf(const UsageReport& form, const QString& path, QString& error);
