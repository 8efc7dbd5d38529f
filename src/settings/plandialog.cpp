#include "plandialog.h"

#include "charges.h"
#include "dialogs.h"
#include "formstyle.h"
#include "plan.h"
#include "tariffdialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

PlanDialog::PlanDialog(QSqlDatabase db, Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Tool)
    , m_db(std::move(db))
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("Fplan"));
    setFixedSize(321, 350);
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
    EditActAt =
        field("EditActAt", QStringLiteral("limit at (%) :"), QStringLiteral("Ex : 100"), 180);
    addLabel(this, QString(), QStringLiteral("then :"), 12, 212);
    ComboAct = new QComboBox(this);
    ComboAct->setObjectName(QStringLiteral("ComboAct"));
    ComboAct->addItems(
        {QStringLiteral("warn"), QStringLiteral("hang up"), QStringLiteral("run command")});
    ComboAct->setGeometry(132, 208, 81, 21);
    EditCommand = new QLineEdit(this);
    EditCommand->setObjectName(QStringLiteral("EditCommand"));
    EditCommand->setPlaceholderText(QStringLiteral("command"));
    EditCommand->setGeometry(220, 208, 89, 21);
    connect(ComboAct, &QComboBox::currentIndexChanged, this,
            [this](int index) { EditCommand->setEnabled(index == 2); });
    EditCommand->setEnabled(false);
    addLabel(this, QString(), QStringLiteral("by band :"), 12, 240);
    EditBands = new QLineEdit(this);
    EditBands->setObjectName(QStringLiteral("EditBands"));
    EditBands->setPlaceholderText(QStringLiteral("Ex : traffic@night=10GB main=rest"));
    EditBands->setGeometry(132, 236, 177, 21);
    auto* note = new QLabel(QStringLiteral("Leave empty what the plan does not have."), this);
    note->setGeometry(12, 264, 297, 16);

    QToolButton* save = addButton(this, QStringLiteral("SpeedButton1"), QStringLiteral("save "),
                                  {56, 288, 81, 25}, false);
    QToolButton* remove = addButton(this, QStringLiteral("SpeedButton2"),
                                    QStringLiteral("remove plan"), {144, 288, 81, 25}, false);
    QToolButton* close = addButton(this, QStringLiteral("SpeedButton3"), QStringLiteral("close"),
                                   {232, 288, 81, 25}, false);
    QToolButton* tariff = addButton(this, QStringLiteral("SpeedButton4"),
                                    QStringLiteral("tariff..."), {56, 318, 81, 25}, false);
    connect(tariff, &QToolButton::clicked, this, &PlanDialog::editTariff);
    m_tariff = new TariffDialog(m_db, m_prompter, this);
    m_tariff->entryNames = [this] { return entryNames ? entryNames() : QStringList{m_entry}; };
    connect(m_tariff, &TariffDialog::tariffChanged, this, &PlanDialog::planChanged);
    connect(save, &QToolButton::clicked, this, &PlanDialog::save);
    connect(remove, &QToolButton::clicked, this, &PlanDialog::remove);
    connect(close, &QToolButton::clicked, this, &QDialog::close);
}

void PlanDialog::edit(const QString& entry)
{
    m_entry = entry;
    setWindowTitle(QStringLiteral("plan of %1").arg(entry));
    const Plan plan = readPlan(m_db, entry).value_or(Plan{});
    const PlanTexts t = planTexts(plan);
    EditDay->setText(t.billingDay);
    EditPerMb->setText(t.perMegabyte);
    EditTime->setText(t.time);
    EditTraffic->setText(t.traffic);
    EditMoney->setText(t.money);
    EditWarn->setText(t.warnAt);
    EditActAt->setText(t.actAt);
    ComboAct->setCurrentIndex(int(plan.act.kind));
    EditCommand->setText(plan.act.command);
    EditBands->setText(t.bands);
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
    const std::optional<Plan> plan = planFromTexts(
        m_entry,
        {EditDay->text(), EditPerMb->text(), EditTime->text(), EditTraffic->text(),
         EditMoney->text(), EditWarn->text(), EditActAt->text(), actText(), EditBands->text()},
        error);
    if (plan)
        error = bandAllowanceProblem(*plan, entryTariff(m_db, m_entry));
    if (!plan || !error.isEmpty()) {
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

QString PlanDialog::actText() const
{
    // Without the per cent the limit is off, whatever the list shows.
    if (EditActAt->text().trimmed().isEmpty())
        return {};
    PlanAction action;
    action.kind = PlanAction::Kind(ComboAct->currentIndex());
    if (action.kind == PlanAction::Kind::Command)
        action.command = EditCommand->text();
    return planActionText(action);
}

void PlanDialog::editTariff()
{
    m_tariff->edit(m_entry);
    m_tariff->show();
    m_tariff->raise();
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
