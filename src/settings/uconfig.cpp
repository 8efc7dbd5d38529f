/*
 * Builds the configuration dialog. It has a cost-per-hour group for a chosen phone-book entry,
 * with a button that opens the entry's plan window. It also has start-up check boxes that are kept
 * in the settings file. Each showing reloads the entry names from the host, selects the first
 * entry and shows its cost. Saving writes the cost, then saves the start-up choices and reads them
 * back. However the dialog is closed, the host sorts and shows its log again.
 */
#include "uconfig.h"

#include "autostart.h"
#include "configstore.h"
#include "costsettings.h"
#include "dialogs.h"
#include "formstyle.h"
#include "placement.h"
#include "plandialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TFconfig::TFconfig(ConfigHost& host, Prompter& prompter, Autostart& autostart, QWidget* parent)
    : QDialog(parent, Qt::Tool)
    , m_host(host)
    , m_prompter(prompter)
    , m_autostart(autostart)
{
    setObjectName(QStringLiteral("Fconfig"));
    setWindowTitle(QStringLiteral("config"));
    setFixedSize(401, 218);
    setFont(formFont());
    fillBackground(this, Qt::white);

    buildCostSetting();
    buildStartupChoices();

    // Centred on the main window at every opening.
    if (parent)
        new WindowPlacer(
            this,
            [this](const QMargins& frame) {
                // Worked out at every show from the main window's current frame, so the dialog
                // follows that window if it has moved.
                return centredClientRect(size(), frame, parentWidget()->frameGeometry());
            },
            WindowPlacer::EveryShow);

    // activated fires only when the user picks an item, so showEvent() calls showcost() itself
    // after changing the list from code.
    connect(ComboBox1, &QComboBox::activated, this, &TFconfig::showcost);
    // Closed any way: the main window's totals follow the prices at once.
    connect(this, &QDialog::finished, this, [this] {
        // Sorted first, then shown, so the totals use the prices just saved.
        m_host.sortlog();
        m_host.showlog();
    });
}

// The cost per hour of an entry: the entry, its refresh, the price and how to write it.
void TFconfig::buildCostSetting()
{
    auto* group = new QGroupBox(QStringLiteral(" Cost setting "), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    group->setGeometry(8, 8, 385, 128);
    addLabel(group, QString(), QStringLiteral("entry name :"), 12, 26);
    ComboBox1 = new QComboBox(group);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(96, 22, 177, 21);
    QToolButton* SpeedButton1 =
        addButton(group, QStringLiteral("SpeedButton1"), QStringLiteral("refresh entry"),
                  {280, 21, 93, 23}, false);
    addLabel(group, QString(), QStringLiteral("cost per hour :"), 12, 58);
    Edit1 = new QLineEdit(group);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(96, 54, 121, 21);
    auto* note =
        new QLabel(QStringLiteral("Please use plain number with \".\" as decimal sparator    "
                                  "Ex : 12345.98"),
                   group);
    note->setObjectName(QStringLiteral("Label3"));
    note->setWordWrap(true);
    note->setGeometry(96, 80, 277, 40);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    connect(SpeedButton1, &QToolButton::clicked, this, &TFconfig::refreshentry);

    // The entry's plan: billing day, price per MB, allowances and warnings.
    QToolButton* SpeedButton4 = addButton(group, QStringLiteral("SpeedButton4"),
                                          QStringLiteral("plan..."), {280, 53, 93, 23}, false);
    // Built once as a child of this dialog and given the host's database, so the plan window and
    // the cost field work on the same data.
    m_planDialog = new PlanDialog(m_host.database(), m_prompter, this);
    // Asked of the host at each check, so an entry removed from the phone book since the dialog
    // opened is refused.
    m_planDialog->entryNames = [this] { return m_host.refreshEntryNames(); };
    // A plan or tariff change only redraws the log and does not sort it.
    connect(m_planDialog, &PlanDialog::planChanged, this, [this] { m_host.showlog(); });
    connect(SpeedButton4, &QToolButton::clicked, this, &TFconfig::SpeedButton4Click);
}

void TFconfig::SpeedButton4Click()
{
    // An empty list or no selection leaves no entry to open a plan for.
    if (ComboBox1->currentText().isEmpty()) {
        m_prompter.notice(this, QStringLiteral("Please choose an entry first"));
        return;
    }
    m_planDialog->edit(ComboBox1->currentText());
    m_planDialog->show();
    m_planDialog->raise();
}

// The start-up choices and the dialog's buttons.
void TFconfig::buildStartupChoices()
{
    CheckBox1 = new QCheckBox(QStringLiteral("Start with windows"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(16, 144, 113, 17);
    CheckBox1->adjustSize();
    CheckBox2 = new QCheckBox(QStringLiteral("minimized on startup"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setGeometry(16, 168, 121, 17);
    CheckBox2->adjustSize();

    QToolButton* SpeedButton2 = addButton(this, QStringLiteral("SpeedButton2"),
                                          QStringLiteral("save "), {224, 184, 81, 25}, false);
    QToolButton* SpeedButton3 = addButton(this, QStringLiteral("SpeedButton3"),
                                          QStringLiteral("close"), {312, 184, 81, 25}, false);

    connect(SpeedButton2, &QToolButton::clicked, this, &TFconfig::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &QDialog::close);
}

void TFconfig::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The list is refilled before an item is chosen, so the selection is made from the current
    // names.
    refreshentry();
    // Index -1 when there are no entries, leaving the selection empty.
    ComboBox1->setCurrentIndex(ComboBox1->count() > 0 ? 0 : -1);
    showcost();
}

void TFconfig::refreshentry()
{
    ComboBox1->clear();
    ComboBox1->addItems(m_host.refreshEntryNames());
}

void TFconfig::showcost()
{
    // The :: prefix calls the free function of the same name, not this member.
    Edit1->setText(::showcost(m_host.database(), ComboBox1->currentText()));
}

bool TFconfig::writecost()
{
    // Gives the number back as text when it passes the check. The field is then set to that text,
    // so it shows exactly what is stored.
    const std::optional<QString> cost = test_number(Edit1->text());
    if (!cost) {
        m_prompter.notice(this, invalidNumberMessage());
        return false;
    }
    Edit1->setText(*cost);
    ::writecost(m_host.database(), ComboBox1->currentText(), *cost);
    // Sorted again after the new price is stored.
    m_host.sortlog();
    m_prompter.message(this, QStringLiteral("Configuration has been saved"));
    return true;
}

bool TFconfig::savecfg(QString& error)
{
    // Without the tip check box, the tip choice is saved as off. The current directory is passed
    // along with the choices.
    return saveStartupChoices(QString::fromLatin1(settingsPath), m_autostart,
                              CheckBox1->isChecked(), CheckBox2->isChecked(),
                              m_tipCheckBox && m_tipCheckBox->isChecked(), QDir::currentPath(),
                              error);
}

bool TFconfig::loadcfg(QString& error)
{
    const std::optional<StartupChoices> choices =
        loadStartupChoices(QString::fromLatin1(settingsPath), m_autostart, error);
    if (!choices)
        return false;
    // When the stored choices leave start-with-system unset, the check box keeps its state.
    if (choices->startWithSystem)
        CheckBox1->setChecked(*choices->startWithSystem);
    CheckBox2->setChecked(choices->minimizedOnStartup);
    if (m_tipCheckBox)
        m_tipCheckBox->setChecked(choices->tipOnStartup);
    return true;
}

void TFconfig::SpeedButton2Click()
{
    // A refused cost is reported, but the start-up choices are still saved.
    writecost();
    QString error;
    // Reading the file back right after saving makes the boxes show what was stored. A failed save
    // skips the read, and either failure shows its error.
    if (!savecfg(error) || !loadcfg(error))
        m_prompter.error(this, error);
}
