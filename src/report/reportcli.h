#pragma once
// The usage report and the export from the command line, without any window.

#include "reportrequest.h"

#include <QString>

// Writes the usage report (or the export) for the request's filter from the log at logPath.
// Returns the exit status: 0 when the file was written, else 1 with the reason in error.
int writeRequestedReport(const ReportRequest& request, const QString& logPath, QString& error);
