#pragma once
// The listed rows and their totals as a file other programs read: CSV (RFC 4180, UTF-8, a
// header row) or JSON (typed fields: seconds as numbers, dates also in ISO 8601 beside the
// stored text, costs as numbers with two decimals). The same rows and totals as the report.

#include "logview.h"

#include <QByteArray>
#include <QLocale>
#include <QSqlDatabase>

enum class ExportFormat { Csv, Json };

// The export's content; empty with the reason in error when the log cannot be read.
QByteArray exportListed(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                        const QLocale& locale, ExportFormat format, QString* error);

// Writes it to path, replacing the file only once the whole export is written.
bool writeExport(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                 const QLocale& locale, ExportFormat format, const QString& path, QString* error);
