#pragma once
// Carries out a plan's limit once the watcher says it is due: hangs up the entry's connection,
// starts the command the user gave (with the entry and the period's figures in its
// environment), or only warns; and says what was done, for the user to be told.

#include "planperiod.h"

#include <QLocale>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

class PlanActor : public QObject {
    Q_OBJECT
public:
    // Asks every connection of entry to end; how many were asked, why not in error.
    using HangUp = std::function<int(const QString& entry, QString& error)>;

    PlanActor(HangUp hangUp, QLocale locale = QLocale::system(), QObject* parent = nullptr);

    void act(const PlanStanding& standing);

    // The environment the command runs with: the program's own, and DIALTALLY_ENTRY,
    // DIALTALLY_PERCENT (the limit), DIALTALLY_USED_PERCENT, DIALTALLY_SECONDS, DIALTALLY_BYTES,
    // DIALTALLY_COST, DIALTALLY_PERIOD_START and DIALTALLY_PERIOD_END (ISO dates), and
    // DIALTALLY_ALLOWED_SECONDS, _BYTES and _MONEY where the plan sets them.
    static QProcessEnvironment commandEnvironment(const PlanStanding& standing,
                                                  QProcessEnvironment base);

signals:
    // What was done, or why it could not be, as the user is told it.
    void done(const QString& entry, const QString& text);

private:
    HangUp m_hangUp;
    QLocale m_locale;
};
