#pragma once
// A plan's period in words and figures, as the main window, the tray, the warnings and
// --status say it.

#include "planperiod.h"

#include <QLocale>
#include <QString>

#include <vector>

// The current period of every plan the log keeps, on today.
std::vector<PlanStanding> currentStandings(const QSqlDatabase& db, QDate today);
// The same for one plan; nothing when the log cannot be read.
std::optional<PlanStanding> currentStanding(const QSqlDatabase& db, const Plan& plan, QDate today);
// The same through statements prepared once for several plans.
std::optional<PlanStanding> currentStanding(StatementCache& statements, const Plan& plan,
                                            QDate today);

// "4.1 GB of 5.0 GB (82 %)": the allowance that counts most, used and allowed (band -1: of
// the main allowances, else of that band's).
QString standingUse(const PlanStanding& standing, const QLocale& locale, int band = -1);
// The same after the entry's name: "Home: 4.1 GB of 5.0 GB (82 %)".
QString standingHeadline(const PlanStanding& standing, const QLocale& locale);
// "0.1 GB a day left for 9 days; at this pace 6.1 GB by 14 Apr, over by 1.1 GB"; brief, for
// a narrow line: "0.1 GB a day for 9 days; pace 6.1 GB (over)".
enum class Wording { Full, Brief };
QString standingOutlook(const PlanStanding& standing, const QLocale& locale,
                        Wording wording = Wording::Full);
// A warning's text, with the per cent used now: "Home has used 82 % of its plan: 4.1 GB of
// 5.0 GB, until 14 Apr"; of a band's allowance: "... of its night allowance: ...".
QString warningText(const PlanStanding& standing, const QLocale& locale, int band = -1);

// A band's allowance, what it allows and where it stands: "night allowance: traffic 10GB;
// 1.2 GB of 10.0 GB (12 %)", and ", exceeded" past it.
QString bandStandingText(const PlanStanding& standing, const QLocale& locale, int band);

// --status as text: each entry's period, use, allowances, per cent, what is left and the
// projection.
QString statusText(const std::vector<PlanStanding>& standings, const QLocale& locale);
// --status as JSON: {"entries": [...]}; money as numbers with two decimals.
QByteArray statusJson(const std::vector<PlanStanding>& standings);
