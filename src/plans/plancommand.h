#pragma once
// --plan and --status: a plan set from the command line, and every plan's period printed.

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// --plan "ENTRY" name=value… or --plan "ENTRY" --clear.
struct PlanRequest {
    QString entry;
    QStringList assignments;
    bool clear = false;
};

// --tariff ENTRY FILE, --tariff ENTRY --show, --tariff ENTRY --clear.
struct TariffRequest {
    QString entry;
    QString file;
    bool show = false;
    bool clear = false;
};

// --status [--format text|json].
struct StatusRequest {
    bool json = false;
};

// Sets or removes the plan; knownEntries are the phone book's names, a plan is also taken for
// a name the log knows. adjust-bytes=+120MB corrects the traffic counted in the period that
// holds today. Returns the exit status: 0 when done, 2 for bad input, 1 when the log refuses;
// why in error.
int runPlanCommand(const QSqlDatabase& db, const PlanRequest& request, const QStringList& phoneBook,
                   QDate today, QString& error);

// Writes every plan's current period to output; returns 3 when an allowance is exceeded,
// else 0; 1, with why in error and nothing written, when a plan's use cannot be priced (its
// entry's tariff cannot be read).
int runStatusCommand(const QSqlDatabase& db, const StatusRequest& request, QDate today,
                     QByteArray* output, QString& error);

// Sets the entry's tariff from the file (its rows charged anew), removes it, or writes it in
// output in the file's format. The exit status as for --plan; why in error.
int runTariffCommand(const QSqlDatabase& db, const TariffRequest& request,
                     const QStringList& phoneBook, QByteArray* output, QString& error);
