/*
 * Turns a plan standing whose limit is due into one action, chosen by the plan's kind, and always
 * reports the outcome through the done signal. act builds the message prefix from the entry and
 * the acting per cent. It then warns with warningText, calls the hang-up function given at
 * construction, or starts the user's command through the system shell with commandEnvironment's
 * variables.
 */
#include "planactor.h"

#include "plantext.h"

#include <QProcess>

#include <cmath>

PlanActor::PlanActor(HangUp hangUp, QLocale locale, QObject* parent)
    : QObject(parent)
    , m_hangUp(std::move(hangUp))
    , m_locale(std::move(locale))
{}

QProcessEnvironment PlanActor::commandEnvironment(const PlanStanding& s, QProcessEnvironment base)
{
    // Each variable goes into the copy of base and replaces one of the same name there. The
    // allowances are added only where the plan sets them, so a command can tell an unset allowance
    // by its absence.
    const auto set = [&base](const char* name, const QString& value) {
        base.insert(QString::fromLatin1(name), value);
    };
    set("DIALTALLY_ENTRY", s.plan.entry);
    set("DIALTALLY_PERCENT", QString::number(s.plan.actAt.value_or(0)));
    set("DIALTALLY_USED_PERCENT", QString::number(qint64(std::floor(s.percent()))));
    set("DIALTALLY_SECONDS", QString::number(s.used.seconds));
    set("DIALTALLY_BYTES", QString::number(s.used.trafficBytes()));
    set("DIALTALLY_COST", s.used.cost.total().plain());
    set("DIALTALLY_PERIOD_START", s.period.start.toString(Qt::ISODate));
    set("DIALTALLY_PERIOD_END", s.period.end.toString(Qt::ISODate));
    if (s.plan.allowedSeconds)
        set("DIALTALLY_ALLOWED_SECONDS", QString::number(*s.plan.allowedSeconds));
    if (s.plan.allowedBytes)
        set("DIALTALLY_ALLOWED_BYTES", QString::number(*s.plan.allowedBytes));
    if (s.plan.allowedMoney)
        set("DIALTALLY_ALLOWED_MONEY", s.plan.allowedMoney->plain());
    return base;
}

void PlanActor::act(const PlanStanding& s)
{
    // With no actAt the per cent reads 0.
    const QString reached = QStringLiteral("\"%1\" reached %2 % of its plan")
                                .arg(s.plan.entry)
                                .arg(s.plan.actAt.value_or(0));
    switch (s.plan.act.kind) {
    case PlanAction::Kind::Warn:
        emit done(s.plan.entry, warningText(s, m_locale));
        return;
    case PlanAction::Kind::HangUp: {
        QString error;
        // Without a hang-up function nothing is asked and asked stays 0; a 0 with no error is told
        // as the entry not being online.
        const int asked = m_hangUp ? m_hangUp(s.plan.entry, error) : 0;
        if (asked > 0)
            emit done(s.plan.entry, reached + QStringLiteral(": it was hung up."));
        else
            emit done(s.plan.entry,
                      reached +
                          QStringLiteral(", but it could not be hung up: %1")
                              .arg(error.isEmpty() ? QStringLiteral("it is not online.") : error));
        return;
    }
    case PlanAction::Kind::Command: {
        QProcess process;
#ifdef Q_OS_WIN
        process.setProgram(QStringLiteral("cmd.exe"));
        // The command line goes to cmd.exe unsplit, as the user wrote it, after /c.
        process.setNativeArguments(QStringLiteral("/c ") + s.plan.act.command);
#else
        process.setProgram(QStringLiteral("/bin/sh"));
        process.setArguments({QStringLiteral("-c"), s.plan.act.command});
#endif
        process.setProcessEnvironment(
            commandEnvironment(s, QProcessEnvironment::systemEnvironment()));
        // The command gets no input from the program's own standard input.
        process.setStandardInputFile(QProcess::nullDevice());
        // startDetached does not wait, so done tells only whether the command started, not how it
        // ended.
        if (process.startDetached())
            emit done(
                s.plan.entry,
                reached +
                    QStringLiteral(": the command \"%1\" was started.").arg(s.plan.act.command));
        else
            emit done(s.plan.entry, reached + QStringLiteral(", but the command \"%1\" could not "
                                                             "be started: %2")
                                                  .arg(s.plan.act.command, process.errorString()));
        return;
    }
    }
}
