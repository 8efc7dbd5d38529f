/*
 * Builds the plan window for one phone-book entry and moves a plan between its fields and the
 * database. edit() loads the stored plan, or a default Plan, into the fields as text. save()
 * builds a Plan from those texts, checks its band allowances against the entry's tariff and writes
 * it. remove() deletes the plan. Both save() and remove() then reload the fields through edit()
 * and emit planChanged. The tariff window is built once as a child and shares the database, the
 * prompter and the phone book's names.
 */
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
    // Places the label at the left (4 pixels lower, to line up with the edit's text), the edit at
    // x 132 and the hint at the right, and returns the edit.
    const auto field = [this](const char* name, const QString& label, const QString& hint, int y) {
        addLabel(this, QString(), label, 12, y + 4);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(132, y, 81, 21);
        addLabel(this, QString(), hint, 220, y + 4);
        return edit;
    };
    dayEdit = field("dayEdit", QStringLiteral("billing day :"), QStringLiteral("1 to 31"), 12);
    perMbEdit =
        field("perMbEdit", QStringLiteral("price per MB :"), QStringLiteral("Ex : 0.05"), 40);
    timeEdit = field("timeEdit", QStringLiteral("time allowed :"), QStringLiteral("Ex : 40h"), 68);
    trafficEdit =
        field("trafficEdit", QStringLiteral("traffic allowed :"), QStringLiteral("Ex : 5GB"), 96);
    moneyEdit =
        field("moneyEdit", QStringLiteral("money allowed :"), QStringLiteral("Ex : 100"), 124);
    warnEdit =
        field("warnEdit", QStringLiteral("warn at (%) :"), QStringLiteral("Ex : 80,90,100"), 152);
    actAtEdit =
        field("actAtEdit", QStringLiteral("limit at (%) :"), QStringLiteral("Ex : 100"), 180);
    addLabel(this, QString(), QStringLiteral("then :"), 12, 212);
    actCombo = new QComboBox(this);
    actCombo->setObjectName(QStringLiteral("actCombo"));
    // Kept in the order of PlanAction::Kind: edit() and actText() turn the index and the kind into
    // each other by a plain cast.
    actCombo->addItems(
        {QStringLiteral("warn"), QStringLiteral("hang up"), QStringLiteral("run command")});
    actCombo->setGeometry(132, 208, 81, 21);
    commandEdit = new QLineEdit(this);
    commandEdit->setObjectName(QStringLiteral("commandEdit"));
    commandEdit->setPlaceholderText(QStringLiteral("command"));
    commandEdit->setGeometry(220, 208, 89, 21);
    // Only the third item, "run command", uses the command text.
    connect(actCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { commandEdit->setEnabled(index == 2); });
    // Disabled by hand because the signal fires only on a change of index, and the list starts on
    // "warn".
    commandEdit->setEnabled(false);
    addLabel(this, QString(), QStringLiteral("by band :"), 12, 240);
    bandsEdit = new QLineEdit(this);
    bandsEdit->setObjectName(QStringLiteral("bandsEdit"));
    bandsEdit->setPlaceholderText(QStringLiteral("Ex : traffic@night=10GB main=rest"));
    bandsEdit->setGeometry(132, 236, 177, 21);
    auto* note = new QLabel(QStringLiteral("Leave empty what the plan does not have."), this);
    note->setGeometry(12, 264, 297, 16);

    QToolButton* save = addButton(this, QStringLiteral("saveButton"), QStringLiteral("save "),
                                  {56, 288, 81, 25}, false);
    QToolButton* remove = addButton(this, QStringLiteral("removeButton"),
                                    QStringLiteral("remove plan"), {144, 288, 81, 25}, false);
    QToolButton* close = addButton(this, QStringLiteral("closeButton"), QStringLiteral("close"),
                                   {232, 288, 81, 25}, false);
    QToolButton* tariff = addButton(this, QStringLiteral("tariffButton"),
                                    QStringLiteral("tariff..."), {56, 318, 81, 25}, false);
    connect(tariff, &QToolButton::clicked, this, &PlanDialog::editTariff);
    m_tariff = new TariffDialog(m_db, m_prompter, this);
    // Read at each call, so entryNames can be set after construction. When it is unset, the tariff
    // window sees only the current entry and its check passes.
    m_tariff->entryNames = [this] { return entryNames ? entryNames() : QStringList{m_entry}; };
    // A tariff kept or removed is passed on as a plan change.
    connect(m_tariff, &TariffDialog::tariffChanged, this, &PlanDialog::planChanged);
    connect(save, &QToolButton::clicked, this, &PlanDialog::save);
    connect(remove, &QToolButton::clicked, this, &PlanDialog::remove);
    connect(close, &QToolButton::clicked, this, &QDialog::close);
}

void PlanDialog::edit(const QString& entry)
{
    // Kept for save(), remove() and editTariff(), which all act on this entry.
    m_entry = entry;
    setWindowTitle(QStringLiteral("plan of %1").arg(entry));
    const Plan plan = readPlan(m_db, entry).value_or(Plan{});
    const PlanTexts t = planTexts(plan);
    dayEdit->setText(t.billingDay);
    perMbEdit->setText(t.perMegabyte);
    timeEdit->setText(t.time);
    trafficEdit->setText(t.traffic);
    moneyEdit->setText(t.money);
    warnEdit->setText(t.warnAt);
    actAtEdit->setText(t.actAt);
    // The index is taken straight from the action's kind.
    actCombo->setCurrentIndex(int(plan.act.kind));
    commandEdit->setText(plan.act.command);
    bandsEdit->setText(t.bands);
}

bool PlanDialog::save()
{
    // Refused when edit() was never called, or when the phone book no longer has the entry.
    // Without entryNames, only the empty name is checked.
    if (m_entry.isEmpty() || (entryNames && !entryNames().contains(m_entry))) {
        m_prompter.notice(this, QStringLiteral("The entry \"%1\" is no longer in the phone "
                                               "book")
                                    .arg(m_entry));
        return false;
    }
    QString error;
    // The action comes from actText() rather than from the list, so an empty per cent leaves the
    // limit off.
    const std::optional<Plan> plan = planFromTexts(
        m_entry,
        {dayEdit->text(), perMbEdit->text(), timeEdit->text(), trafficEdit->text(),
         moneyEdit->text(), warnEdit->text(), actAtEdit->text(), actText(), bandsEdit->text()},
        error);
    if (plan)
        error = bandAllowanceProblem(*plan, entryTariff(m_db, m_entry));
    if (!plan || !error.isEmpty()) {
        m_prompter.notice(this, error);
        return false;
    }
    // A refused value is shown as a notice, while a failed write is shown as an error.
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
    if (actAtEdit->text().trimmed().isEmpty())
        return {};
    PlanAction action;
    // Only the Command kind keeps the command text; for the other kinds whatever is in the box is
    // dropped.
    action.kind = PlanAction::Kind(actCombo->currentIndex());
    if (action.kind == PlanAction::Kind::Command)
        action.command = commandEdit->text();
    return planActionText(action);
}

void PlanDialog::editTariff()
{
    // Reloaded from the database each time, so reopening shows the stored tariff, not earlier
    // unsaved edits; raise() brings an open window to the front.
    m_tariff->edit(m_entry);
    m_tariff->show();
    m_tariff->raise();
}

bool PlanDialog::remove()
{
    QString error;
    // Removed without asking. On success, edit() reloads the fields, so they show the default
    // plan's texts.
    if (!removePlan(m_db, m_entry, error)) {
        m_prompter.error(this, error);
        return false;
    }
    edit(m_entry);
    emit planChanged();
    return true;
}
