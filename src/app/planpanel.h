#pragma once
// The current period of a plan at a glance, in the filter's box: for the entry the filter
// lists (for "All", the plan nearest its allowance), a bar with what was used of how much, and
// a line with what is left a day and where the period ends at this pace. Hidden where no plan
// applies. It also carries a warning that nothing else could show.

#include "planperiod.h"

#include <QLocale>
#include <QObject>
#include <QString>

#include <vector>

class QLabel;
class QProgressBar;
class QWidget;

class PlanPanel : public QObject {
    Q_OBJECT
public:
    // Builds its bar and line at the foot of box.
    PlanPanel(QWidget* box, QLocale locale, QObject* parent = nullptr);

    // The standing of the plan of entry (empty: every entry).
    void show(const std::vector<PlanStanding>& standings, const QString& entry);
    // A warning shown on the line until the next one (no notification service, no tray).
    void showWarning(const QString& text);

private:
    QLocale m_locale;
    QProgressBar* PlanBar = nullptr;
    QLabel* PlanLine = nullptr;
    void setLine(const QString& text, const QString& tip, bool alarming);
    // A plan's lines in the bar's tip: its headline, its outlook and its bands' allowances.
    QString standingTip(const PlanStanding& standing) const;
    QString m_warning;
    QString m_line; // what the line was last given (what it shows may be cut)
    bool m_alarming = false;
};
