#pragma once
// A phone-book entry's plan, kept in the log beside its cost per hour (table plan): the day of
// the month its provider starts a new period, an optional price per MB of traffic, and
// optional allowances for a period in time, traffic and money, with the per cents of them at
// which the user is warned, and what the program does once one per cent of them is reached
// (kept on this machine alone, table planaction: a shared log never tells a machine to act).

#include "entryprice.h"
#include "money.h"
#include "tariff.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

// 80, 90 and 100 per cent.
QList<int> defaultWarnings();

// What a plan's limit does once reached: only warn, hang up the entry's connection, or run a
// command the user gave.
struct PlanAction {
    enum class Kind { Warn, HangUp, Command };
    Kind kind = Kind::Warn;
    QString command; // for Command: a command line, run by the system's shell
    bool operator==(const PlanAction&) const = default;
};

// An allowance of one band of the entry's tariff (a night allowance): it counts only the use in
// that band's hours, as kept by band beside each row recorded with the tariff in force.
struct BandAllowance {
    QString band; // the band's name in the entry's tariff (any case)
    std::optional<qint64> seconds, bytes;
    bool operator==(const BandAllowance&) const = default;
};

struct Plan {
    QString entry;
    int billingDay = 1;               // 1..31; a day past a month's end is its last day
    std::optional<Money> perMegabyte; // per 1,000,000 bytes, both ways
    std::optional<qint64> allowedSeconds;
    std::optional<qint64> allowedBytes;
    std::optional<Money> allowedMoney;
    QList<int> warnAt = defaultWarnings(); // per cents, rising
    std::optional<int> actAt;              // the per cent the limit acts at; none: it never acts
    PlanAction act;
    std::vector<BandAllowance> bands; // each with an allowance, in the order set
    // Whether the main allowances count the bands' use too. By default they count the rest: a
    // band's use in time or traffic belongs to its own allowance of it, where it has one.
    bool mainCountsAll = false;
    // Corrections of the traffic counted, by the first day of the period each is for, to match
    // the provider's own meter (bytes, more or less). Set apart (setByteAdjustment): a plan
    // written leaves them as they are.
    QMap<QDate, qint64> byteAdjustments;

    // The main allowances (a limit acts at a per cent of them).
    bool hasAllowance() const { return allowedSeconds || allowedBytes || allowedMoney; }
    bool operator==(const Plan&) const = default;
};

namespace PlanLimits {
// A month has at most 744 hours; an allowance beyond it could never be reached.
constexpr qint64 maxSeconds = 744 * 3600;
// One petabyte.
constexpr qint64 maxBytes = 1'000'000'000'000'000;
constexpr qint64 maxPerMegabyteUnits = PriceLimits::maxPerMegabyteUnits;
constexpr int maxPercent = 1000;
} // namespace PlanLimits

// Why the plan cannot be kept, as the dialog and the command line say it; empty when it can.
QString planProblem(const Plan& plan);

// The values as people write them. Time: a number with s, m or h (bare: seconds). Traffic: a
// number with kB, MB or GB, powers of 1000 (bare: bytes). Money: a plain number with "." as
// decimal separator. Thresholds: per cents separated by commas. Each gives nothing, with why in
// error, for anything else.
std::optional<qint64> parsePlanSeconds(const QString& text, QString& error);
std::optional<qint64> parsePlanBytes(const QString& text, QString& error);
std::optional<Money> parsePlanMoney(const QString& text, const QString& what, QString& error);
std::optional<QList<int>> parsePlanThresholds(const QString& text, QString& error);
// The same values written back so that they read again as they are: "40h", "5GB", "0.05".
QString planSecondsText(qint64 seconds);
QString planBytesText(qint64 bytes);
QString planMoneyText(Money money);
QString planThresholdsText(const QList<int>& percents);
// An action as people write it: "warn", "hang-up" or "command:CMD".
std::optional<PlanAction> parsePlanAction(const QString& text, QString& error);
QString planActionText(const PlanAction& action);

// Sets the field an assignment names, as the command line writes it: billing-day=15, time=40h,
// traffic=5GB, money=100, per-mb=0.05, warn=80,90,100, act-at=100, act=hang-up, a band's
// allowances time@night=2h and traffic@night=10GB, and main=rest|all; an empty value removes an
// allowance, the price per MB or the limit (act-at). False, with why in error, for an unknown
// name or a bad value.
bool setPlanField(Plan& plan, const QString& assignment, QString& error);
// The bands' allowances and what the main ones count, as assignments separated by spaces
// ("traffic@night=10GB main=all"); empty without a band's allowance.
QString planBandsText(const Plan& plan);
// Why a band's allowance names no band of the entry's tariff (or the entry has none); empty
// when each does.
QString bandAllowanceProblem(const Plan& plan, const std::optional<Tariff>& tariff);

// A plan's fields as a form shows them, each as typed (empty: not set).
struct PlanTexts {
    QString billingDay, perMegabyte, time, traffic, money, warnAt, actAt, act;
    QString bands; // as planBandsText writes them
};
PlanTexts planTexts(const Plan& plan);
// The plan a form's texts make for entry; nothing, with why in error, for a bad value.
std::optional<Plan> planFromTexts(const QString& entry, const PlanTexts& texts, QString& error);

// The plan of an entry (names compared without regard to case); nothing when it has none, or
// when the one stored is not one the program takes (said on stderr).
std::optional<Plan> readPlan(const QSqlDatabase& db, const QString& entry);
// Every plan the program takes, in order of entry; the others are left out, one line each on
// stderr.
std::vector<Plan> readPlans(const QSqlDatabase& db);

// A correction as people write it: "+120MB", "-1.5GB" (a sign, then bytes as for traffic).
std::optional<qint64> parsePlanAdjustment(const QString& text, QString& error);
// Sets the correction of the entry's counted traffic for the period starting on periodStart
// (0 removes it); false, with why in error, when the log refuses.
bool setByteAdjustment(const QSqlDatabase& db, const QString& entry, QDate periodStart,
                       qint64 bytes, QString& error);

// Sets the entry's plan, or removes it (with its corrections); false, with why in error, when
// the log refuses.
bool writePlan(const QSqlDatabase& db, const Plan& plan, QString& error);
bool removePlan(const QSqlDatabase& db, const QString& entry, QString& error);
