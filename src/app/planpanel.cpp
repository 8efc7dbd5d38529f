#include "planpanel.h"

#include "plantext.h"

#include <QLabel>
#include <QPalette>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

PlanPanel::PlanPanel(QWidget* box, QLocale locale, QObject* parent)
    : QObject(parent)
    , m_locale(std::move(locale))
{
    PlanBar = new QProgressBar(box);
    PlanBar->setObjectName(QStringLiteral("PlanBar"));
    PlanBar->setGeometry(8, 64, 240, 14);
    PlanBar->setRange(0, 100);
    PlanBar->setTextVisible(true);
    QFont small = PlanBar->font();
    small.setPointSizeF(7.5);
    PlanBar->setFont(small);
    PlanLine = new QLabel(box);
    PlanLine->setObjectName(QStringLiteral("PlanLine"));
    PlanLine->setGeometry(8, 79, 240, 14);
    PlanLine->setFont(small);
    PlanBar->hide();
    PlanLine->hide();
}

void PlanPanel::show(const std::vector<PlanStanding>& standings, const QString& entry)
{
    // The entry's plan; for every entry, the one nearest (or furthest past) its allowance.
    const PlanStanding* shown = nullptr;
    QStringList all;
    for (const PlanStanding& s : standings) {
        if (!entry.isEmpty() && s.plan.entry.compare(entry, Qt::CaseInsensitive) != 0)
            continue;
        if (!s.plan.hasAllowance() && !entry.isEmpty()) {
            shown = &s;
            continue;
        }
        if (!s.plan.hasAllowance())
            continue;
        all << standingTip(s);
        if (!shown || s.percent() > shown->percent())
            shown = &s;
    }
    PlanBar->setVisible(shown);
    PlanLine->setVisible(shown || !m_warning.isEmpty());
    if (!shown) {
        setLine(m_warning, m_warning, true);
        return;
    }
    // The entry's name where the filter does not name it.
    const QString use =
        entry.isEmpty() ? standingHeadline(*shown, m_locale) : standingUse(*shown, m_locale);
    // On one line, cut to the bar: a long entry name would wrap into two half-cut lines (the
    // whole text is in the tip).
    const QString fitted =
        PlanBar->fontMetrics().elidedText(use, Qt::ElideRight, PlanBar->width() - 6);
    if (PlanBar->format() != fitted) // every second while online: mostly the same
        PlanBar->setFormat(fitted);
    const int percent = int(std::min(100.0, std::floor(shown->percent())));
    if (PlanBar->value() != percent)
        PlanBar->setValue(percent);
    // In full where the line holds it, else in brief (the full text is in the tip).
    QString outlook = standingOutlook(*shown, m_locale);
    if (PlanLine->fontMetrics().horizontalAdvance(outlook) > PlanLine->width())
        outlook = standingOutlook(*shown, m_locale, Wording::Brief);
    const QString tip = all.isEmpty() ? standingTip(*shown) : all.join(QLatin1Char('\n'));
    if (PlanBar->toolTip() != tip)
        PlanBar->setToolTip(tip);
    setLine(m_warning.isEmpty() ? outlook : m_warning,
            m_warning.isEmpty() ? tip : m_warning + QLatin1Char('\n') + tip,
            shown->exceeded() || !m_warning.isEmpty());
}

QString PlanPanel::standingTip(const PlanStanding& s) const
{
    QString tip =
        standingHeadline(s, m_locale) + QStringLiteral("\n  ") + standingOutlook(s, m_locale);
    for (int band = 0; band < int(s.plan.bands.size()); ++band)
        tip += QStringLiteral("\n  ") + bandStandingText(s, m_locale, band);
    return tip;
}

void PlanPanel::setLine(const QString& text, const QString& tip, bool alarming)
{
    if (text == m_line && tip == PlanLine->toolTip() && alarming == m_alarming)
        return;
    m_line = text;
    m_alarming = alarming;
    PlanLine->setText(PlanLine->fontMetrics().elidedText(text, Qt::ElideRight, PlanLine->width()));
    PlanLine->setToolTip(tip);
    // The line's own colour: a style sheet would colour its tip too.
    QPalette palette = PlanLine->palette();
    palette.setColor(QPalette::WindowText,
                     alarming ? QColor(Qt::red)
                              : PlanLine->parentWidget()->palette().color(QPalette::WindowText));
    PlanLine->setPalette(palette);
}

void PlanPanel::showWarning(const QString& text)
{
    m_warning = text;
    setLine(text, text, true);
    PlanLine->setVisible(true);
}
