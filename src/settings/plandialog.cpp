#include "plandialog.h"

#include "dialogs.h"
#include "formstyle.h"
#include "plan.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

PlanDialog::PlanDialog(QSqlDatabase db, Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Tool)
    , m_db(std::move(db))
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("Fplan"));
    setFixedSize(321, 238);
    setFont(formFont());
    fillBackground(this, Qt::white);
    const auto field = [this](const char* name, const QString& label, const QString& hint, int y) {
        addLabel(this, QString(), label, 12, y + 4);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(132, y, 81, 21);
        addLabel(this, QString(), hint, 220, y + 4);
        return edit;
    };
    EditDay = field("EditDay", QStringLiteral("billing day :"), QStringLiteral("1 to 31"), 12);
    EditPerMb =
        field("EditPerMb", QStringLiteral("price per MB :"), QStringLiteral("Ex : 0.05"), 40);
    EditTime = field("EditTime", QStringLiteral("time allowed :"), QStringLiteral("Ex : 40h"), 68);
    EditTraffic =
        field("EditTraffic", QStringLiteral("traffic allowed :"), QStringLiteral("Ex : 5GB"), 96);
    EditMoney =
        field("EditMoney", QStringLiteral("money allowed :"), QStringLiteral("Ex : 100"), 124);
    EditWarn =
        field("EditWarn", QStringLiteral("warn at (%) :"), QStringLiteral("Ex : 80,90,100"), 152);
    auto* note = new QLabel(QStringLiteral("Leave empty what the plan does not have."), this);
    note->setGeometry(12, 180, 297, 16);

    QToolButton* save = addButton(this, QStringLiteral("SpeedButton1"), QStringLiteral("save "),
                                  {56, 204, 81, 25}, false);
    QToolButton* remove = addButton(this, QStringLiteral("SpeedButton2"),
                                    QStringLiteral("remove plan"), {144, 204, 81, 25}, false);
    QToolButton* close = addButton(this, QStringLiteral("SpeedButton3"), QStringLiteral("close"),
                                   {232, 204, 81, 25}, false);
    connect(save, &QToolButton::clicked, this, &PlanDialog::save);
    connect(remove, &QToolButton::clicked, this, &PlanDialog::remove);
    connect(close, &QToolButton::clicked, this, &QDialog::close);
}

void PlanDialog::edit(const QString& entry)
{
    m_entry = entry;
    setWindowTitle(QStringLiteral("plan of %1").arg(entry));
    const PlanTexts t = planTexts(readPlan(m_db, entry).value_or(Plan{}));
    EditDay->setText(t.billingDay);
    EditPerMb->setText(t.perMegabyte);
    EditTime->setText(t.time);
    EditTraffic->setText(t.traffic);
    EditMoney->setText(t.money);
    EditWarn->setText(t.warnAt);
}

bool PlanDialog::save()
{
    if (m_entry.isEmpty() || (entryNames && !entryNames().contains(m_entry))) {
        m_prompter.notice(this, QStringLiteral("The entry \"%1\" is no longer in the phone "
                                               "book")
                                    .arg(m_entry));
        return false;
    }
    QString error;
    const std::optional<Plan> plan =
        planFromTexts(m_entry,
                      {EditDay->text(), EditPerMb->text(), EditTime->text(), EditTraffic->text(),
                       EditMoney->text(), EditWarn->text()},
                      error);
    if (!plan) {
        m_prompter.notice(this, error);
        return false;
    }
    if (!writePlan(m_db, *plan, error)) {
        m_prompter.error(this, error);
        return false;
    }
    edit(m_entry); // as it now reads: "1.5h" shows as "90m"
    emit planChanged();
    m_prompter.message(this, QStringLiteral("Configuration has been saved"));
    return true;
}

bool PlanDialog::remove()
{
    QString error;
    if (!removePlan(m_db, m_entry, error)) {
        m_prompter.error(this, error);
        return false;
    }
    edit(m_entry);
    emit planChanged();
    return true;
}
