// The windows the main window opens: the tip of the day, the configuration dialog and the
// plan dialog, each seen through what the main window then shows.
#include "autostart_xdg.h"
#include "charges.h"
#include "mainwindowfixture.h"
#include "placement.h"
#include "plan.h"
#include "plandialog.h"
#include "tariffdialog.h"
#include "textfit.h"
#include "uconfig.h"
#include "utip.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QtTest>

class TestDialogs : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { installFormStyle(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The tip of the day opens centred over the main window, and stays so should the main
    // window be placed again while it settles (its frame known only then).
    void tipFollowsTheMainWindowWhileItSettles()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        TFtip tip(&m_prompter, m_window.get());
        tip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tip));
        QCOMPARE(tip.frameGeometry().center(), m_window->frameGeometry().center());
        m_window->move(m_window->pos() + QPoint(40, 10));
        QTRY_COMPARE(tip.frameGeometry().center(), m_window->frameGeometry().center());
    }

    // Started in the tray (or minimized), the main window is not shown when the tip opens:
    // the tip opens centred on the screen, where the main window will open, not at its corner.
    void tipOpensCentredWhileTheMainWindowIsHidden()
    {
        TFtip tip(&m_prompter, m_window.get());
        tip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tip));
        const QRect screen = m_window->screen()->availableGeometry();
        QCOMPARE(tip.frameGeometry().center(), screen.center());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(tip.frameGeometry().center(), m_window->frameGeometry().center());
    }

    void costSavedInTheDialogShowsInTheTotals()
    {
        insertLogRows(m_window->database(), {{"Home", "03", "26", 5400, "1:30:0"}});
        m_sim.entry("Home").entry("Office").rewrite();
        auto autostart = xdgAutostart(m_dir->file(QStringLiteral("xdg")));
        TFconfig config(*m_window, m_prompter, *autostart, m_window.get());
        m_window->setForms(nullptr, nullptr, &config, nullptr);
        m_window->Timer2Timer();
        auto* cost = m_window->findChild<QLabel*>(QStringLiteral("Label33"));
        QCOMPARE(cost->text(), QStringLiteral("0.00"));

        config.show();
        QCOMPARE(config.ComboBox1->count(), 2);
        QCOMPARE(config.ComboBox1->currentText(), QStringLiteral("Home"));
        QCOMPARE(config.Edit1->text(), QStringLiteral("0"));
        QCOMPARE(m_window->state().EntryNames,
                 (QStringList{QStringLiteral("Home"), QStringLiteral("Office")}));

        config.Edit1->setText(QStringLiteral("12,5")); // refused whatever the locale
        config.SpeedButton2Click();
        QCOMPARE(m_prompter.messages.value(0).left(27),
                 QStringLiteral(" Not a valid number format "));
        QVERIFY(QFile::exists(
            m_dir->file(QStringLiteral("config/config.ini")))); // the boxes were still saved

        config.Edit1->setText(QStringLiteral("1234.5"));
        config.SpeedButton2Click();
        QCOMPARE(m_prompter.messages.last(), QStringLiteral("Configuration has been saved"));
        QCOMPARE(cost->text(), QStringLiteral("0.00")); // shown once the dialog closes
        config.close();
        QCOMPARE(cost->text(), QStringLiteral("1,851.75"));
    }

    // The plan of the entry chosen in the dialog: refused values say why and keep nothing, a
    // kept plan shows at once in the window, an entry gone from the phone book is refused.
    void planEditedInTheDialog()
    {
        m_sim.entry("Home").entry("Office").rewrite();
        auto autostart = xdgAutostart(m_dir->file(QStringLiteral("xdg")));
        TFconfig config(*m_window, m_prompter, *autostart, m_window.get());
        m_window->show();
        config.show();
        config.SpeedButton4Click();
        PlanDialog* plan = config.planDialog();
        QVERIFY(plan->isVisible());
        QCOMPARE(plan->windowTitle(), QStringLiteral("plan of Home"));
        QCOMPARE(plan->dayEdit->text(), QStringLiteral("1"));
        QCOMPARE(plan->warnEdit->text(), QStringLiteral("80,90,100"));

        const struct {
            QLineEdit* edit;
            const char* text;
            const char* message;
        } refused[] = {
            {plan->dayEdit, "0", "The billing day must be a day of the month, 1 to 31"},
            {plan->dayEdit, "32", "The billing day must be a day of the month, 1 to 31"},
            {plan->timeEdit, "-3h", "The time allowance can not be below zero,"},
            {plan->trafficEdit, "5 TB", "The traffic allowance is not a number with a unit,"},
            {plan->moneyEdit, "1,5", "The money allowance is not a valid number format"},
            {plan->warnEdit, "90,80", "Warning per cents must rise"},
            {plan->warnEdit, "80,2000", "Warning per cents must be from 1 to 1000"},
        };
        for (const auto& r : refused) {
            const QString before = r.edit->text();
            r.edit->setText(QString::fromLatin1(r.text));
            QVERIFY(!plan->save());
            QVERIFY2(m_prompter.messages.last().startsWith(QString::fromLatin1(r.message)),
                     qPrintable(m_prompter.messages.last()));
            r.edit->setText(before);
        }
        QVERIFY(!readPlan(m_window->database(), QStringLiteral("Home")));

        plan->dayEdit->setText(QStringLiteral("15"));
        plan->trafficEdit->setText(QStringLiteral("1.5GB"));
        QVERIFY(plan->save());
        QCOMPARE(plan->trafficEdit->text(), QStringLiteral("1500MB"));
        QCOMPARE(readPlan(m_window->database(), QStringLiteral("Home"))->billingDay, 15);
        auto* bar = m_window->findChild<QProgressBar*>(QStringLiteral("PlanBar"));
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->format(), QStringLiteral("Home: 0 B of 1.5 GB (0 %)"));

        // The limit: what it does is kept only with its per cent; the command only for "run
        // command", and one is needed there.
        QVERIFY(!plan->commandEdit->isEnabled());
        plan->actCombo->setCurrentIndex(1); // hang up
        QVERIFY(plan->save());
        QVERIFY(!readPlan(m_window->database(), QStringLiteral("Home"))->actAt);
        QCOMPARE(plan->actCombo->currentIndex(), 0);
        plan->actAtEdit->setText(QStringLiteral("95"));
        plan->actCombo->setCurrentIndex(2);
        QVERIFY(plan->commandEdit->isEnabled());
        QVERIFY(!plan->save());
        QVERIFY2(
            m_prompter.messages.last().startsWith(QStringLiteral("The command to run is missing")),
            qPrintable(m_prompter.messages.last()));
        plan->commandEdit->setText(QStringLiteral("poff -a"));
        QVERIFY(plan->save());
        std::optional<Plan> kept = readPlan(m_window->database(), QStringLiteral("Home"));
        QCOMPARE(kept->actAt, std::optional<int>(95));
        QCOMPARE(kept->act, (PlanAction{PlanAction::Kind::Command, QStringLiteral("poff -a")}));
        plan->edit(QStringLiteral("Home")); // read back as kept
        QCOMPARE(plan->actAtEdit->text(), QStringLiteral("95"));
        QCOMPARE(plan->actCombo->currentIndex(), 2);
        QCOMPARE(plan->commandEdit->text(), QStringLiteral("poff -a"));

        // The tariff, from the plan's window: a wrong band is named, nothing is kept until it
        // is right; kept, it reads back as the table shows it; "no tariff" removes it.
        plan->editTariff();
        TariffDialog* tariff = plan->tariffDialog();
        QVERIFY(tariff->isVisible());
        QCOMPARE(tariff->windowTitle(), QStringLiteral("tariff of Home"));
        QCOMPARE(tariff->bandTable->rowCount(), 0);
        tariff->unitEdit->setText(QStringLiteral("60"));
        tariff->feeEdit->setText(QStringLiteral("0.1"));
        tariff->holidaysEdit->setText(QStringLiteral("2026-12-26 2026-12-25"));
        tariff->addBand();
        tariff->addBand();
        const auto setBand = [&](int row, const QStringList& cells) {
            for (int column = 0; column < cells.size(); ++column)
                tariff->bandTable->item(row, column)->setText(cells[column]);
        };
        setBand(0, {QStringLiteral("peak"), QStringLiteral("mon-fri"), QStringLiteral("8"),
                    QStringLiteral("18:00"), QStringLiteral("3")});
        setBand(1, {QStringLiteral("night"), QStringLiteral("all"), QStringLiteral("22:00"),
                    QStringLiteral("06:00"), QStringLiteral("")});
        QVERIFY(!tariff->save());
        QCOMPARE(m_prompter.messages.last(),
                 QStringLiteral("Band 1: \"8-18:00\" is not a time of day (HH:MM-HH:MM)"));
        setBand(0, {QStringLiteral("peak"), QStringLiteral("mon-fri"), QStringLiteral("08:00"),
                    QStringLiteral("18:00"), QStringLiteral("3")});
        QVERIFY(!tariff->save());
        QVERIFY2(m_prompter.messages.last().startsWith(QStringLiteral("Band 2: each band needs")),
                 qPrintable(m_prompter.messages.last()));
        QVERIFY(!entryTariff(m_window->database(), QStringLiteral("Home")));
        tariff->bandTable->setCurrentCell(1, 0);
        tariff->removeBand();
        // Holidays need a band for holidays, else they would price nothing apart.
        QVERIFY(!tariff->save());
        QVERIFY2(m_prompter.warnings.last().startsWith(
                     QStringLiteral("The holidays: a holiday is priced by the bands for holidays")),
                 qPrintable(m_prompter.messages.last()));
        tariff->bandTable->item(0, 1)->setText(QStringLiteral("mon-fri,holiday"));
        QVERIFY(tariff->save());
        const std::optional<Tariff> keptTariff =
            entryTariff(m_window->database(), QStringLiteral("Home"));
        QVERIFY(keptTariff);
        QCOMPARE(keptTariff->unitSeconds, 60);
        QCOMPARE(keptTariff->holidays, (QList<QDate>{QDate(2026, 12, 25), QDate(2026, 12, 26)}));
        QCOMPARE(keptTariff->bands.size(), 1);
        QCOMPARE(tariff->feeEdit->text(), QStringLiteral("0.10"));
        QCOMPARE(tariff->bandTable->item(0, 4)->text(), QStringLiteral("3.00"));
        // An allowance of a band: it names one of the tariff's bands; kept, it reads back.
        plan->bandsEdit->setText(QStringLiteral("traffic@night=1GB"));
        QVERIFY(!plan->save());
        QCOMPARE(m_prompter.messages.last(),
                 QStringLiteral("The tariff of Home has no band \"night\""));
        plan->bandsEdit->setText(QStringLiteral("traffic@Peak=1GB  main=all"));
        QVERIFY(plan->save());
        QCOMPARE(plan->bandsEdit->text(), QStringLiteral("traffic@Peak=1GB main=all"));
        QCOMPARE(
            readPlan(m_window->database(), QStringLiteral("Home"))->bands,
            (std::vector<BandAllowance>{{QStringLiteral("Peak"), std::nullopt, 1'000'000'000}}));
        // By keyboard alone: Tab leaves the table for the buttons; a cell typed in is saved
        // with Ctrl+Enter; closing with an edit not saved asks first, and keeps the window.
        tariff->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(tariff));
        tariff->bandTable->setFocus();
        tariff->bandTable->setCurrentCell(0, 4);
        QTest::keyClick(tariff->bandTable, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != tariff->bandTable);
        QCOMPARE(tariff->bandTable->currentColumn(), 4);
        tariff->bandTable->setFocus();
        tariff->bandTable->editItem(tariff->bandTable->item(0, 4));
        auto* cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(cell);
        cell->selectAll();
        QTest::keyClicks(cell, QStringLiteral("4.5"));
        QTest::keyClick(cell, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_prompter.messages.last(), QStringLiteral("Configuration has been saved"));
        QCOMPARE(entryTariff(m_window->database(), QStringLiteral("Home"))->bands[0].perHour,
                 *Money::fromDecimal(u"4.5"));
        QCOMPARE(tariff->bandTable->item(0, 4)->text(), QStringLiteral("4.50"));
        tariff->feeEdit->setText(QStringLiteral("0.2"));
        m_prompter.answer = false;
        tariff->reject();
        QVERIFY(tariff->isVisible());
        QCOMPARE(m_prompter.asked.last(),
                 QStringLiteral("Close without saving the tariff of Home?"));
        tariff->feeEdit->setText(QStringLiteral("0.10")); // as kept: closes without asking
        tariff->reject();
        QVERIFY(!tariff->isVisible());
        plan->editTariff();
        QVERIFY(tariff->isVisible());
        tariff->unitEdit->setText(QStringLiteral("x"));
        QVERIFY(!tariff->save());
        QCOMPARE(m_prompter.warnings.last(), m_prompter.messages.last()); // a warning box

        QVERIFY(tariff->remove());
        QVERIFY(!entryTariff(m_window->database(), QStringLiteral("Home")));
        QCOMPARE(tariff->bandTable->rowCount(), 0);
        tariff->close();

        m_sim.clear();
        m_sim.entry("Office").rewrite(); // Home left the phone book
        QVERIFY(!plan->save());
        QCOMPARE(m_prompter.messages.last(),
                 QStringLiteral("The entry \"Home\" is no longer in the phone book"));
        QVERIFY(plan->remove());
        QVERIFY(bar->isHidden());
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
