#pragma once
// The day of a row of the log. The program writes each row's date (tanggal) as the short date
// of the locale it runs in that day, so the same log holds dates in several formats and
// scripts; its month (bulan, "MM") and two-digit year (tahun, "yy") are the same everywhere.

#include <QDate>
#include <QString>

// The date a stored date text stands for: read in each short date format a locale writes
// (digits of any script read as their values), the first reading that agrees with the row's
// month and year. Invalid when none does.
QDate storedDate(const QString& tanggal, const QString& bulan, const QString& tahun);

// The row's day as an ISO 8601 date: from when the connection began (an ISO timestamp, kept
// from this version on) where there is one, else from its stored date. Empty when neither
// can be read.
QString rowIsoDate(const QString& started, const QString& tanggal, const QString& bulan,
                   const QString& tahun);
