#pragma once
// The listed rows and their totals as a file other programs read: CSV (RFC 4180, UTF-8, a
// header row) or JSON (typed fields: seconds as numbers, dates also in ISO 8601 beside the
// stored text, costs as numbers with two decimals). The same rows and totals as the report.

#include "logview.h"

#include <QByteArray>
#include <QIODevice>
#include <QLocale>
#include <QSqlDatabase>

enum class ExportFormat { Csv, Json };

// Writes the export to out as the rows are read, a chunk of the log at a time, so that neither
// the log nor memory is held for long. False, with the reason in error, when the log cannot be
// read or out cannot be written.
bool exportListed(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                  ExportFormat format, QIODevice* out, QString& error);
// The same from rows read by a given reader (traffic: whether the log counts traffic).
class ExportRowReader;
bool writeExportRows(ExportRowReader& rows, bool traffic, const LogFilter& filter,
                     const LogTotals& totals, ExportFormat format, QIODevice* out, QString& error);
// The same in memory; empty with the reason in error when the log cannot be read.
QByteArray exportListed(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                        ExportFormat format, QString& error);

// Writes it to path as OutputFile takes it: "-" standard output, a FIFO or device as it
// stands, a regular file replaced only once the whole export is written.
bool writeExport(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                 ExportFormat format, const QString& path, QString& error);
