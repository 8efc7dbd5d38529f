// The main window: its controls, the poll's display, the log panel, links and help, the tray,
// start-up, closing and ending, the shared log's machine list.
#include "autostart_xdg.h"
#include "charges.h"
#include "chartwindow.h"
#include "configstore.h"
#include "costsettings.h"
#include "duration.h"
#include "entrycombobox.h"
#include "formstyle.h"
#include "helpwindow.h"
#include "livetext.h"
#include "logdatabase.h"
#include "logpagemodel.h"
#include "mainwindowfixture.h"
#include "outsidechanges.h"
#include "placement.h"
#include "plan.h"
#include "planpanel.h"
#include "plantext.h"
#include "promotionlabel.h"
#include "reportcommand.h"
#include "sharedmirror.h"
#include "sharedsync.h"
#include "speedgraph.h"
#include "tariff.h"
#include "textfit.h"
#include "uconfig.h"
#include "uprintlog.h"
#include "utip.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPrintPreviewDialog>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

class TestMainWindow : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { installFormStyle(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The tray icon's tip follows the poll: the online connection with its time, traffic and
    // speed, then the program's name alone once it hangs up.
    void trayTipShowsTheOnlineConnection()
    {
        m_window.reset();
        TFmain w(services(true));
        auto* tray = w.findChild<QSystemTrayIcon*>(QStringLiteral("tray"));
        QVERIFY(tray);
        QCOMPARE(tray->toolTip(), QStringLiteral("Dialtally"));
        for (const QByteArray counters : {"1000\t50", "2500\t110"}) {
            m_sim.clear();
            m_sim.raw("conn\t1\t8192\t0\tHome ISP\tmodem\tCOM1\t" + counters).rewrite();
            poll(w);
        }
        QCOMPARE(tray->toolTip(),
                 QStringLiteral(
                     "Dialtally \u2014 Home ISP 0:0:1, 1.5 kB down (1.5 kB/s), 60 B up (60 B/s)"));
        // The window's live line counts each second too (out of sight, from when it shows
        // again), and the tray icon shows a light.
        auto* live = w.findChild<LiveText*>(QStringLiteral("liveLine"));
        QVERIFY(live->isHidden());
        w.show();
        QVERIFY(!live->isHidden());
        const QString whole =
            QStringLiteral("Online: Home ISP 0:0:1, 1.5 kB down (1.5 kB/s), 60 B up (60 B/s)");
        QCOMPARE(live->shownText(), whole);
        QVERIFY(live->toolTip().isEmpty());
        // Narrowed (as beside the plan's controls), it is cut with the whole text as its tip;
        // widened again, it shows it whole.
        live->setFixedWidth(live->fontMetrics().horizontalAdvance(whole) / 2);
        QVERIFY(live->shownText().endsWith(QChar(0x2026)));
        QVERIFY(whole.startsWith(live->shownText().chopped(1)));
        QCOMPARE(live->toolTip(), whole);
        live->setFixedWidth(420);
        QCOMPARE(live->shownText(), whole);
        QVERIFY(live->toolTip().isEmpty());
        // The pointer resting on the line shows the last ten minutes, the newest ten seconds
        // in the last bar, followed each poll; it goes when the pointer leaves.
        for (int n = 1; n <= 10; ++n) {
            m_sim.clear();
            m_sim
                .raw("conn\t1\t8192\t0\tHome ISP\tmodem\tCOM1\t" +
                     QByteArray::number(2500 + n * 700) + '\t' + QByteArray::number(110 + n * 30))
                .rewrite();
            poll(w);
        }
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(live, &enter);
        auto* graph = w.findChild<SpeedGraph*>(QStringLiteral("SpeedGraph"));
        QVERIFY(graph && graph->isVisible());
        QCOMPARE(graph->chart().bars.size(), std::size_t(SpeedGraph::spans));
        QCOMPARE(graph->chart().bars.back().down, 700);
        QCOMPARE(graph->chart().bars.back().up, 30);
        QCOMPARE(graph->chart().bars[58].down, 0); // not counted so far back
        QCOMPARE(graph->chart().bars.front().label, QStringLiteral("-10m"));
        QVERIFY(!graph->grab().isNull());
        m_sim.clear();
        m_sim.raw("conn\t1\t8192\t0\tHome ISP\tmodem\tCOM1\t16500\t510").rewrite();
        poll(w);
        // The newest ten polls: 16500 - 3200 bytes down, 510 - 140 up.
        QCOMPARE(graph->chart().bars.back().down, 1330);
        QCOMPARE(graph->chart().bars.back().up, 37);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(live, &leave);
        QVERIFY(graph->isHidden());
        const QImage lit = tray->icon().pixmap(32, 32).toImage();
        QCOMPARE(lit.pixelColor(26, 26), QColor(0, 170, 0));
        m_sim.clear();
        m_sim.rewrite();
        poll(w);
        QCOMPARE(tray->toolTip(), QStringLiteral("Dialtally"));
        QVERIFY(live->isHidden());
        QVERIFY(tray->icon().pixmap(32, 32).toImage().pixelColor(26, 26) != QColor(0, 170, 0));
    }

    // A plan's period in the filter's box, following the poll and the filter; a per cent
    // reached that no notification service (nor tray) can show is said on the box's line,
    // once: not again after a restart. The tray's tip carries the plan while online.
    void planPanelFollowsThePollAndTheFilter()
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); // no service
        Plan plan;
        plan.entry = QStringLiteral("Home ISP");
        plan.allowedSeconds = 100;
        plan.warnAt = {50, 100};
        QString error;
        QVERIFY(writePlan(m_window->database(), plan, error));
        m_window->showlog(); // as the dialog does after a change
        m_window->show();
        auto* bar = m_window->findChild<QProgressBar*>(QStringLiteral("PlanBar"));
        auto* line = m_window->findChild<QLabel*>(QStringLiteral("PlanLine"));
        QVERIFY(bar && line);
        QVERIFY(!bar->isHidden()); // "All": every plan
        QCOMPARE(bar->format(), QStringLiteral("Home ISP: 0:0:0 of 0:1:40 (0 %)"));

        m_sim.conn(1, 8192, "Home ISP").rewrite();
        for (int n = 0; n <= 60; ++n) // a minute connected, written
            poll(*m_window);
        QCOMPARE(bar->value(), 61);
        QCOMPARE(bar->format(), QStringLiteral("Home ISP: 0:1:1 of 0:1:40 (61 %)"));
        QTRY_VERIFY2(line->toolTip().startsWith(QStringLiteral(
                         "Home ISP has used 50 % of its plan: 0:0:50 of 0:1:40, until 31 Mar")),
                     qPrintable(line->toolTip()));
        QCOMPARE(line->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(line->styleSheet().isEmpty()); // a style sheet would colour its tip too

        // Another entry listed: no plan of its own to show.
        const auto filter = [&](const QString& entry) {
            m_window->logView().sortlog({entry, 3, QStringLiteral("3"), 26, QStringLiteral("26")});
            m_window->logView().showlog();
        };
        filter(QStringLiteral("Office"));
        QVERIFY(bar->isHidden());
        filter(QStringLiteral("home isp"));
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->format(), QStringLiteral("0:1:1 of 0:1:40 (61 %)"));

        // An entry of 60 characters: its bar's text is cut to one line of the bar.
        plan.entry = QString(60, QLatin1Char('W'));
        plan.allowedSeconds = 1; // the nearest its allowance: the one shown
        QVERIFY(writePlan(m_window->database(), plan, error));
        QSqlQuery q(m_window->database());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO log (Entry, tanggal, bulan, tahun, waktua) "
                                      "VALUES ('%1', '3/2/26', '03', '26', 5)")
                           .arg(plan.entry)));
        filter(QString());
        m_window->showlog(); // as the dialog does after a change
        QVERIFY2(bar->format().startsWith(plan.entry.left(10)), qPrintable(bar->format()));
        QVERIFY(bar->fontMetrics().horizontalAdvance(bar->format()) < bar->width());
        QVERIFY(bar->toolTip().contains(plan.entry + QStringLiteral(": ")));
        QVERIFY(removePlan(m_window->database(), plan.entry, error));
        filter(QStringLiteral("home isp"));

        // Started again, with a tray: the warning was given.
        m_window.reset();
        TFmain again(services(true));
        again.start();
        again.show();
        poll(again);
        poll(again);
        auto* tray = again.findChild<QSystemTrayIcon*>(QStringLiteral("tray"));
        QVERIFY2(tray->toolTip().endsWith(QStringLiteral("\nHome ISP: 0:1:2 of 0:1:40 (62 %)")),
                 qPrintable(tray->toolTip()));
        QTest::qWait(50);
        QVERIFY(again.findChild<QLabel*>(QStringLiteral("PlanLine"))
                    ->toolTip()
                    .startsWith(QStringLiteral("Home ISP: ")));
    }

    // The plan's line under its bar says the outlook whole at the designed size: in full
    // where it fits, else in brief, never cut with "…" (the full text is in its tip).
    void planLineIsWholeAtTheDesignedSize_data()
    {
        QTest::addColumn<qint64>("allowed");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<int>("day"); // of a period 1 to 30 April
        QTest::addColumn<bool>("bytes");
        QTest::newRow("4.1 of 5 GB on the 21st, over at this pace")
            << qint64(5'000'000'000) << qint64(4'100'000'000) << 21 << true;
        QTest::newRow("1.2 of 50 GB on the 2nd")
            << qint64(50'000'000'000) << qint64(1'200'000'000) << 2 << true;
        QTest::newRow("999.9 of 1000 MB on the 30th")
            << qint64(1'000'000'000) << qint64(999'900'000) << 30 << true;
        QTest::newRow("80 of 100 hours on the 12th")
            << qint64(360'000) << qint64(288'000) << 12 << false;
        QTest::newRow("all of it used") << qint64(5'000'000) << qint64(6'000'000) << 9 << true;
    }
    void planLineIsWholeAtTheDesignedSize()
    {
        QFETCH(qint64, allowed);
        QFETCH(qint64, used);
        QFETCH(int, day);
        QFETCH(bool, bytes);
        PlanStanding s;
        s.plan.entry = QStringLiteral("Home ISP");
        (bytes ? s.plan.allowedBytes : s.plan.allowedSeconds) = allowed;
        s.period = {QDate(2026, 4, 1), QDate(2026, 4, 30)};
        s.today = QDate(2026, 4, day);
        (bytes ? s.used.bytes : s.used.seconds) = used;
        QWidget box;
        box.setFont(formFont());
        box.resize(256, 96);
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        PlanPanel panel(&box, locale);
        panel.show({s}, s.plan.entry);
        auto* line = box.findChild<QLabel*>(QStringLiteral("PlanLine"));
        QVERIFY(!line->text().contains(QChar(0x2026)));
        QVERIFY2(line->fontMetrics().horizontalAdvance(line->text()) <= line->width(),
                 qPrintable(line->text()));
        QVERIFY(line->text() == standingOutlook(s, locale) ||
                line->text() == standingOutlook(s, locale, Wording::Brief));
        QVERIFY(line->toolTip().contains(standingOutlook(s, locale)));
    }

    // A plan's allowances by band are in the bar's tip, each in the line --status gives it.
    void planTipShowsTheBands()
    {
        const QSqlDatabase db = m_window->database();
        QString error;
        const std::optional<Tariff> tariff =
            parseTariff(QStringLiteral("band night all 00:00-06:00 1.00\n"), error);
        QVERIFY2(tariff, qPrintable(error));
        QVERIFY2(setEntryTariff(db, QStringLiteral("Home ISP"), tariff, error), qPrintable(error));
        Plan plan;
        plan.entry = QStringLiteral("Home ISP");
        plan.allowedSeconds = 3600;
        plan.bands = {{QStringLiteral("night"), 3600, std::nullopt}};
        QVERIFY(writePlan(db, plan, error));
        // Last night's connection, half an hour in the band.
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO log (id, waktu, Entry, tanggal, bulan, tahun, "
                                      "waktua) VALUES (1, '04:00:00', 'Home ISP', '3/7/26', "
                                      "'03', '26', 1800)")));
        QVERIFY(q.exec(QStringLiteral(
            "INSERT INTO rowband (id, band, seconds, bytes) VALUES (1, 'night', 1800, 0)")));
        m_window->showlog();
        m_window->show();
        auto* bar = m_window->findChild<QProgressBar*>(QStringLiteral("PlanBar"));
        QVERIFY(bar && !bar->isHidden());
        const QString line = QStringLiteral("night allowance: time 1h; 0:30:0 of 1:0:0 (50 %)");
        QVERIFY2(bar->toolTip().endsWith(QStringLiteral("\n  ") + line),
                 qPrintable(bar->toolTip()));
        const QString status = statusText(currentStandings(db, m_clock.at.date()), QLocale());
        QVERIFY2(status.contains(QStringLiteral("\n  ") + line + QLatin1Char('\n')),
                 qPrintable(status));
        // The main allowance counts the rest: nothing yet.
        QVERIFY2(bar->format().startsWith(QStringLiteral("Home ISP: 0:0:0 of 1:0:0")),
                 qPrintable(bar->format()));
    }

    // A plan or a price set by another copy of the program (--plan, a second window) while
    // this one runs: taken within five polls, its totals and plan bar as they are now; this
    // copy's own writes, or rows of another, do not count.
    void plansAndPricesSetElsewhereAreTakenAtThePoll()
    {
        insertLogRows(m_window->database(), {{"Home ISP", "03", "26", 3600}});
        QSqlQuery q(m_window->database());
        QVERIFY(q.exec(QStringLiteral("UPDATE log SET tanggal = '3/2/26'")));
        m_window->logView().sortlog({QString(), 0, QString(), 0, QString()});
        m_window->showlog();
        m_window->show();
        poll(*m_window); // takes note of the log as it is
        auto* bar = m_window->findChild<QProgressBar*>(QStringLiteral("PlanBar"));
        auto* totalCost = m_window->findChild<QLabel*>(QStringLiteral("Label33"));
        QVERIFY(bar->isHidden());
        QCOMPARE(totalCost->text(), QStringLiteral("0.00"));
        {
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(m_window->database().databaseName());
            QVERIFY(other.open());
            Plan plan;
            plan.entry = QStringLiteral("Home ISP");
            plan.allowedSeconds = 7200;
            QString error;
            QVERIFY2(writePlan(other, plan, error), qPrintable(error));
            QVERIFY(writecost(other, QStringLiteral("home isp"), QStringLiteral("2.5")));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        for (int second = 0; second < OutsideChanges::lookEvery; ++second)
            poll(*m_window);
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->format(), QStringLiteral("Home ISP: 1:0:0 of 2:0:0 (50 %)"));
        QCOMPARE(totalCost->text(), QStringLiteral("2.50"));
    }

    // The keys people expect: Ctrl+Q ends through the question closing always asks, Ctrl+P
    // makes the report.
    void keysOfTheMainWindow()
    {
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_prompter.answer = false;
        QTest::keyClick(m_window.get(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(m_prompter.asked, QStringList{TFmain::closeQuestion()});
        QVERIFY(m_window->isVisible());
        // The report command (here without its form, so it says what it says then).
        QTest::keyClick(m_window.get(), Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(m_prompter.messages, QStringList{printerMessage()});
    }

    void windowHasItsDesignedControls()
    {
        TFmain& w = *m_window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Dialtally"));
        QCOMPARE(w.centralWidget()->size(), QSize(519, 544));
        QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint); // it may grow
        const QList<std::pair<const char*, const char*>> labels = {
            {"Label1", "Config"},   {"Label2", "Clear log"},
            {"Label3", "Report"},   {"Label4", "Exit"},
            {"Label11", "Home"},    {"Label10", "* duration is counted in minute basis"},
            {"Label24", "Summary"}, {"Label7", "Online entry  : "},
            {"Label8", "--"},       {"Label26", "Connection count :"},
            {"Label28", "0"},       {"Label30", "Total time   :"},
            {"Label32", "0"},       {"Label31", "Total cost   :"},
            {"Label33", "0"}};
        for (const auto& [name, text] : labels) {
            auto* label = w.findChild<QLabel*>(QString::fromLatin1(name));
            QVERIFY2(label, name);
            QCOMPARE(label->text(), QString::fromLatin1(text));
        }
        for (const char* name :
             {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton6"}) {
            auto* button = w.findChild<QToolButton*>(QString::fromLatin1(name));
            QVERIFY2(button && button->autoRaise() && button->size() == QSize(41, 41), name);
        }
        QCOMPARE(w.findChild<QGroupBox*>(QStringLiteral("GroupBox1"))->title(),
                 QStringLiteral(" Display filter "));
        auto* months = w.findChild<QComboBox*>(QStringLiteral("ComboBox2"));
        QCOMPARE(months->count(), 18);
        QCOMPARE(months->itemText(0), QStringLiteral("All"));
        QCOMPARE(months->itemText(9), QStringLiteral("September"));
        QCOMPARE(months->itemText(13), QStringLiteral("Today"));
        QCOMPARE(w.findChild<QToolButton*>(QStringLiteral("SpeedButton5"))->text(),
                 QStringLiteral("Sort log"));
        const QString promo = w.findChild<QLabel*>(QStringLiteral("Label9"))->text();
        QCOMPARE(promo.count(QLatin1Char('\n')), 5);
        QVERIFY(promo.endsWith(QString(62, QLatin1Char(' ')) +
                               QStringLiteral("click here to download")));

        QStringList menus;
        for (QAction* a : w.menuBar()->actions()) {
            QStringList items;
            for (QAction* item : a->menu()->actions())
                items << item->text();
            menus << a->text() + QStringLiteral(": ") + items.join(QStringLiteral(", "));
        }
        QCOMPARE(menus,
                 (QStringList{QStringLiteral("file: exit"), QStringLiteral("view: configuration"),
                              QStringLiteral("about: help, online help, tip of the day, about, "
                                             "another product from Vendrel")}));
        QStringList popup;
        for (QAction* a : w.findChild<QMenu*>(QStringLiteral("PopupMenu1"))->actions())
            popup << a->text();
        QCOMPARE(popup, (QStringList{QStringLiteral("restore"), QStringLiteral("exit"),
                                     QStringLiteral("go to homepage")}));
    }

    // A range of days chosen in the month list: the year list does not apply; the grid and
    // totals list the days, rows without a kept start by their date text; the report's heading
    // names the days; a connection of today shows in "Today" as it is written.
    void rangeOfDaysFromTheFilter()
    {
        QSqlQuery q(m_window->database());
        // 7 March 2026 is a Saturday: its week began on the 2nd.
        for (const char* date : {"3/7/26", "3/2/26", "07.02.26", "1/20/26"})
            QVERIFY(q.exec(
                QStringLiteral("INSERT INTO log (waktu, Usera, Entry, Duration, "
                               "tanggal, speed, bulan, tahun, waktua) VALUES "
                               "('10:00:00', 'Local', 'Home ISP', '0:1:0', '%1', 0, "
                               "substr('0' || %2, -2), '26', 60)")
                    .arg(QString::fromLatin1(date))
                    .arg(QString::fromLatin1(date).contains(QLatin1Char('.'))
                             ? 2
                             : QString::fromLatin1(date).section(QLatin1Char('/'), 0, 0).toInt())));
        m_window->show();
        LogPanel& panel = m_window->logPanel();
        auto* entries = m_window->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
        auto* months = m_window->findChild<QComboBox*>(QStringLiteral("ComboBox2"));
        auto* years = m_window->findChild<QComboBox*>(QStringLiteral("ComboBox3"));
        auto* count = m_window->findChild<QLabel*>(QStringLiteral("Label28"));
        panel.ComboBox1Enter();
        entries->setCurrentIndex(0);
        years->setCurrentIndex(25); // a year the ranges ignore
        const struct {
            const char* range;
            const char* count;
            const char* heading;
        } cases[] = {{"Today", "1", "7 Mar"},
                     {"This week", "2", "2 Mar \u2013 7 Mar"},
                     {"30 days", "3", "6 Feb \u2013 7 Mar"},
                     {"This period", "2", "1 Mar \u2013 31 Mar"}};
        for (const auto& c : cases) {
            months->setCurrentIndex(months->findText(QString::fromUtf8(c.range)));
            QVERIFY(!years->isEnabled());
            panel.SpeedButton5Click();
            QVERIFY2(count->text() == QString::fromLatin1(c.count),
                     qPrintable(
                         QStringLiteral("%1: %2").arg(QString::fromUtf8(c.range), count->text())));
            QCOMPARE(panel.heading().month, QString::fromUtf8(c.heading));
            QCOMPARE(panel.heading().year, QStringLiteral("2026"));
        }
        months->setCurrentIndex(3);
        QVERIFY(years->isEnabled());

        months->setCurrentIndex(months->findText(QStringLiteral("Today")));
        panel.SpeedButton5Click();
        m_sim.conn(1, 8192, "Home ISP").rewrite();
        poll(*m_window);
        poll(*m_window);
        QCOMPARE(count->text(), QStringLiteral("2"));
        QCOMPARE(m_window->logView().model()->rowCount(), 2);
    }

    // Texts fit their fixed places: every month in its closed list, a long online entry elided
    // with the whole name as its tip, and a long log without a horizontal scroll bar.
    void textsFitTheirPlaces()
    {
        for (const char* name : {"ComboBox2", "ComboBox3"}) {
            auto* box = m_window->findChild<QComboBox*>(QString::fromLatin1(name));
            const QFontMetrics metrics(box->font());
            for (int i = 0; i < box->count(); ++i)
                QVERIFY2(metrics.horizontalAdvance(box->itemText(i)) <= comboTextRoom(box),
                         qPrintable(box->itemText(i)));
        }

        const QString longName = QStringLiteral("Provider with a very long phone-book entry name");
        m_sim.conn(1, 8192, longName.toUtf8()).rewrite();
        poll(*m_window);
        auto* label8 = m_window->findChild<QLabel*>(QStringLiteral("Label8"));
        QVERIFY(label8->text().endsWith(QChar(0x2026)));
        QVERIFY(label8->fontMetrics().horizontalAdvance(label8->text()) <= label8->width());
        QCOMPARE(label8->toolTip(), longName);
        m_sim.clear();
        m_sim.conn(1, 8192, "Home").rewrite();
        poll(*m_window);
        QCOMPARE(label8->text(), QStringLiteral("Home"));
        QVERIFY(label8->toolTip().isEmpty());

        QList<LogRow> rows;
        for (int i = 0; i < 20; ++i)
            rows.append({"Home", "03", "26", 60});
        insertLogRows(m_window->database(), rows);
        m_window->Timer2Timer();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto* grid = m_window->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        QTRY_VERIFY(grid->verticalScrollBar()->isVisible());
        // The designed columns keep their widths; cost and traffic are a scroll away.
        QCOMPARE(grid->columnWidth(3), 100);
        QVERIFY(grid->horizontalScrollBar()->isVisible());
    }

    // The live line paints again only the glyphs that changed, also when its text is too long
    // and cut: a change past the cut paints nothing, and the tip holds the whole text.
    void liveLinePaintsWhatChanged()
    {
        QWidget window;
        auto* live = new LiveText(&window);
        live->setFixedSize(200, live->fontMetrics().height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        struct Painted : QObject {
            QRegion region;
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint) {
                    region += static_cast<QPaintEvent*>(event)->region();
                    ++count;
                }
                return false;
            }
        } painted;
        live->installEventFilter(&painted);
        const auto paintsFor = [&](const QString& text) {
            QCoreApplication::processEvents();
            painted.region = QRegion();
            painted.count = 0;
            live->setText(text);
            QCoreApplication::processEvents();
            return painted.region;
        };
        paintsFor(QStringLiteral("Online: Home 0:0:1"));
        const QRegion digit = paintsFor(QStringLiteral("Online: Home 0:0:2"));
        QVERIFY(!digit.isEmpty());
        QVERIFY2(digit.boundingRect().width() < 3 * live->height(),
                 qPrintable(QString::number(digit.boundingRect().width())));
        QCOMPARE(live->shownText(), QStringLiteral("Online: Home 0:0:2"));

        const QString longer = QStringLiteral("Online: Home 0:0:2, 12.3 MB down (4.5 kB/s), "
                                              "1.1 MB up (300 B/s) and more besides");
        paintsFor(longer);
        QVERIFY(live->shownText().endsWith(QChar(0x2026)));
        QVERIFY(longer.startsWith(live->shownText().chopped(1)));
        QVERIFY(live->fontMetrics().horizontalAdvance(live->shownText()) <= live->width() + 2);
        QCOMPARE(live->toolTip(), longer);
        QVERIFY(paintsFor(longer.chopped(1) + QLatin1Char('!')).isEmpty()); // past the cut
        QCOMPARE(live->toolTip(), longer.chopped(1) + QLatin1Char('!'));
    }

    // Where the windows go: the rule for a frame the window manager draws, and the main
    // window centred on the desktop when first shown.
    void windowPlacement_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("no frame yet")
            << QSize(100, 50) << QMargins() << QRect(0, 0, 1000, 800) << QRect(450, 375, 100, 50);
        QTest::newRow("title bar and border") << QSize(100, 50) << QMargins(1, 20, 1, 1)
                                              << QRect(0, 0, 1000, 800) << QRect(450, 384, 100, 50);
        QTest::newRow("over a window") << QSize(385, 259) << QMargins(1, 20, 1, 1)
                                       << QRect(251, 92, 521, 583) << QRect(319, 263, 385, 259);
    }
    void windowPlacement()
    {
        QFETCH(QSize, client);
        QFETCH(QMargins, frame);
        QFETCH(QRect, area);
        QFETCH(QRect, placed);
        QCOMPARE(centredClientRect(client, frame, area), placed);
    }
    void mainWindowOpensCentred()
    {
        QCOMPARE(clientRectInside(QRect(234, 167, 363, 237), QMargins(1, 20, 1, 1)),
                 QRect(235, 187, 361, 216));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(m_window->geometry(),
                 centredClientRect(m_window->size(), {}, m_window->screen()->availableGeometry()));
    }
    void linksOpenTheirAddresses_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("address");
        const QString base = QStringLiteral("http://dialtally.example");
        QTest::newRow("Home") << QStringLiteral("SpeedButton6") << base;
        QTest::newRow("another product") << QStringLiteral("gotohomepage1") << base + u'/';
        QTest::newRow("online help")
            << QStringLiteral("onlinehelp1") << base + QStringLiteral("/helpfile.htm");
        QTest::newRow("promotion, fixed text")
            << QStringLiteral("Label9") << base + QStringLiteral("/download.htm");
        QTest::newRow("promotion, rotated text")
            << QStringLiteral("Label9 rotated") << base + QStringLiteral("/download.htm");
    }
    void linksOpenTheirAddresses()
    {
        QFETCH(QString, control);
        QFETCH(QString, address);
        FakeDesktop desktop;
        desktop.defaultHtml(QStringLiteral("config"), QStringLiteral("fake.desktop"));
        desktop.desktopEntry(QStringLiteral("data/applications"), QStringLiteral("fake.desktop"),
                             u'"' + desktop.browser() + QStringLiteral("\" %u"));
        TFmain& w = *m_window;
        if (control.startsWith(QStringLiteral("Label9"))) {
            auto* label = w.findChild<QLabel*>(QStringLiteral("Label9"));
            if (control.endsWith(QStringLiteral("rotated"))) {
                writeFile(QStringLiteral("config/iklan.cfg"), "one\n#\ntwo\n#\n");
                w.loadiklan();
                w.Timer1Timer();
                QCOMPARE(label->text(), QStringLiteral("two\n"));
            }
            QTest::mouseClick(label, Qt::LeftButton);
        } else if (auto* button = w.findChild<QToolButton*>(control)) {
            button->click();
        } else {
            w.findChild<QAction*>(control)->trigger();
        }
        QTRY_VERIFY(desktop.browserRan());
        QCOMPARE(desktop.receivedArguments(), QStringList{address});
    }

    void homeCaptionAndTrayItemOpenNothing()
    {
        FakeDesktop desktop;
        desktop.defaultHtml(QStringLiteral("config"), QStringLiteral("fake.desktop"));
        desktop.desktopEntry(QStringLiteral("data/applications"), QStringLiteral("fake.desktop"),
                             u'"' + desktop.browser() + QStringLiteral("\" %u"));
        TFmain& w = *m_window;
        QTest::mouseClick(w.findChild<QLabel*>(QStringLiteral("Label11")), Qt::LeftButton);
        w.findChild<QMenu*>(QStringLiteral("PopupMenu1"))->actions().last()->trigger();
        // Then a link that does open: its address is the only one the browser got.
        w.SpeedButton6Click();
        QTRY_VERIFY(desktop.browserRan());
        QCOMPARE(desktop.receivedArguments(),
                 QStringList{QStringLiteral("http://dialtally.example")});
    }

    // With a viewer for the compiled help on the desktop, "help" hands it the file; without
    // one (or without the file), the same pages open in the program's own window, whose
    // contents and links lead from page to page.
    void helpAlwaysOpens()
    {
        const QString xdg = m_dir->file(QStringLiteral("xdg"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(xdg + QStringLiteral("/none")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(xdg + QStringLiteral("/none")));
        writeFile(m_dir->file(QStringLiteral("dialtally help/dialtally.chm")), "ITSF");
        UrlCatcher files({QStringLiteral("file")});

        m_window->help1Click(); // no viewer
        QVERIFY(files.opened.isEmpty());
        HelpWindow* help = m_window->helpWindow();
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->currentPage(), QStringLiteral("index.html"));
        auto* contents = help->findChild<QListWidget*>(QStringLiteral("contents"));
        QCOMPARE(contents->count(), 14); // every page of the contents
        QCOMPARE(contents->currentItem()->text(), QStringLiteral("Welcome to Dialtally"));
        auto* page = help->findChild<QTextBrowser*>(QStringLiteral("page"));
        QVERIFY(page->toPlainText().contains(QStringLiteral("Dialtally")));
        emit page->anchorClicked(QUrl(QStringLiteral("costs.html"))); // a link on the page
        QCOMPARE(help->currentPage(), QStringLiteral("costs.html"));
        QCOMPARE(contents->currentItem()->text(), QStringLiteral("How time and cost are counted"));
        contents->setCurrentRow(13);
        QCOMPARE(help->currentPage(), QStringLiteral("trying.html"));
        QTest::keyClick(page, Qt::Key_Escape); // from the page: Esc closes the window
        QVERIFY(!help->isVisible());

        // A viewer declared for the help's type: the file goes to it.
        writeFile(xdg + QStringLiteral("/data/applications/chmviewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=CHM\nExec=chmviewer %f\n"
                  "MimeType=application/vnd.ms-htmlhelp;\n");
        writeFile(xdg + QStringLiteral("/data/applications/mimeinfo.cache"),
                  "[MIME Cache]\napplication/vnd.ms-htmlhelp=chmviewer.desktop;\n");
        m_window->help1Click();
        QCOMPARE(files.opened, QList<QUrl>{QUrl::fromLocalFile(
                                   m_dir->file(QStringLiteral("dialtally help/dialtally.chm")))});
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
            qunsetenv(name);
    }

    void promotionsRotateWhileTheWindowIsShown()
    {
        TFmain& w = *m_window;
        auto* label = w.findChild<QLabel*>(QStringLiteral("Label9"));
        auto* timer = w.findChild<QTimer*>(QStringLiteral("Timer1"));
        QCOMPARE(label->text(), promotionText());
        w.loadiklan(); // no file: nothing to rotate, no message
        w.Timer1Timer();
        QCOMPARE(label->text(), promotionText());
        QVERIFY(!timer->isActive());
        QVERIFY(m_prompter.messages.isEmpty());

        writeFile(QStringLiteral("config/iklan.cfg"), "one\n#\ntwo\n#\n");
        w.loadiklan();
        QVERIFY(!timer->isActive()); // hidden in the tray: no rotation
        QCOMPARE(label->text(), promotionText());
        w.show();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 8000);
        w.Timer1Timer();
        QCOMPARE(label->text(), QStringLiteral("two\n"));
        w.Timer1Timer();
        QCOMPARE(label->text(), QStringLiteral("one\n"));
        w.showMinimized(); // nobody sees it: no repaint every 8 s
        QVERIFY(!timer->isActive());
        w.showNormal();
        QVERIFY(timer->isActive());
        w.hide();
        QVERIFY(!timer->isActive());
    }

    // Each promotion text is laid out and drawn once; the rotation's later turns draw it from
    // what was kept, and what is shown is still the text's own picture.
    void promotionTextsAreDrawnOnce()
    {
        TFmain& w = *m_window;
        writeFile(QStringLiteral("config/iklan.cfg"), "one\n#\ntwo\n#\n");
        w.loadiklan();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* label = w.findChild<PromotionLabel*>(QStringLiteral("Label9"));
        QVERIFY(label);
        auto picture = [&] { return label->grab().toImage(); };
        label->repaint();
        const int first = label->drawnTexts();
        w.Timer1Timer();
        label->repaint();
        const QImage two = picture();
        w.Timer1Timer();
        label->repaint();
        const QImage one = picture();
        QVERIFY(two != one);
        for (int turn = 0; turn < 6; ++turn) {
            w.Timer1Timer();
            label->repaint();
        }
        QCOMPARE(label->drawnTexts(), first + 2); // "two" and "one", once each
        QCOMPARE(picture(), one);
        w.Timer1Timer();
        label->repaint();
        QCOMPARE(picture(), two);
    }

    void pollShowsTheOnlineEntryAndFillsTheGrid()
    {
        auto* label8 = m_window->findChild<QLabel*>(QStringLiteral("Label8"));
        auto* grid = m_window->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        poll(*m_window);
        QCOMPARE(label8->text(), QStringLiteral("No online entry"));

        m_sim.conn(1, 8192, "Earlier").rewrite();
        poll(*m_window);
        m_sim.clear();
        m_sim.rewrite();
        poll(*m_window);
        m_sim.conn(3, 8192, "Later").rewrite();
        poll(*m_window);
        QCOMPARE(label8->text(), QStringLiteral("Later"));

        // Nobody sees the grid while the window is hidden: it is brought up to date when the
        // window shows, newest first, with its titled columns; shown, it follows writes.
        QAbstractItemModel* model = grid->model();
        QCOMPARE(model->rowCount(), 0);
        m_window->show();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->columnCount(), 7);
        QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("Later"));
        QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("Earlier"));
        QStringList titles;
        for (int c = 0; c < 7; ++c)
            titles << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{QStringLiteral("Date"), QStringLiteral("Time"),
                                      QStringLiteral("Dial up entry"), QStringLiteral("Duration"),
                                      QStringLiteral("Cost"), QStringLiteral("Down"),
                                      QStringLiteral("Up")}));
        QCOMPARE(grid->columnWidth(2), 227);

        m_sim.clear();
        m_sim.rewrite();
        poll(*m_window);
        m_sim.conn(4, 8192, "Newest").rewrite();
        poll(*m_window);
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("Newest"));
        QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("Label28"))->text(),
                 QStringLiteral("3"));

        // Minimized, the grid waits again; restored, it catches up.
        m_window->showMinimized();
        poll(*m_window);
        m_sim.clear();
        m_sim.rewrite();
        poll(*m_window);
        QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("0:0:0"));
        m_window->showNormal();
        QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("0:0:2"));
        QCOMPARE(model->index(0, 3).data().toString(),
                 olahwaktu(selectRows(m_window->database(),
                                      QStringLiteral("SELECT waktua FROM log ORDER BY id DESC"))
                               .value(0)
                               .value(0)
                               .toLongLong()));
    }

    void deferredStartUpShowsTheWindowOnce()
    {
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_window->findChild<QTimer*>(QStringLiteral("Timer2")));
        m_window->Timer2Timer();
        QVERIFY(m_window->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_window->findChild<QTimer*>(QStringLiteral("Timer2")));
        m_window->Timer2Timer(); // harmless if it came again
    }

    void closingAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("cancel") << false;
        QTest::newRow("yes") << true;
    }
    void closingAsksFirst()
    {
        QFETCH(bool, yes);
        m_sim.conn(1, 8192, "Home").rewrite();
        for (int i = 0; i < 5; ++i)
            poll(*m_window);
        m_window->show();
        m_prompter.answer = yes;
        QCOMPARE(m_window->close(), yes);
        QCOMPARE(m_prompter.asked, QStringList{TFmain::closeQuestion()});
        QCOMPARE(
            TFmain::closeQuestion(),
            QStringLiteral("Close application ?\nDialtally will stop recording your online time"));
        QCOMPARE(m_window->state().Recording, yes ? 0 : 1);
        const auto rows =
            selectRows(m_window->database(), QStringLiteral("SELECT Duration,waktua FROM log"));
        QCOMPARE(rows, (QList<QVariantList>{yes ? QVariantList{QStringLiteral("0:0:5"), 5}
                                                : QVariantList{QStringLiteral("0:0:0"), 0}}));
        if (!yes) {
            poll(*m_window); // recording goes on
            QCOMPARE(m_window->state().OnlineSeconds, 6);
        }
    }

    void terminationWritesWithoutAsking()
    {
        m_sim.conn(1, 8192, "Home").rewrite();
        for (int i = 0; i < 3; ++i)
            poll(*m_window);
        m_window->terminate();
        QVERIFY(m_prompter.asked.isEmpty());
        QCOMPARE(m_window->state().Recording, 0);
        QCOMPARE(
            selectRows(m_window->database(), QStringLiteral("SELECT Duration,waktua FROM log")),
            (QList<QVariantList>{{QStringLiteral("0:0:3"), 3}}));
        m_window->show();
        QVERIFY(m_window->close()); // the window then closes without a question
        QVERIFY(m_prompter.asked.isEmpty());
    }

    // Logging out: the row is brought up to date and recording goes on. A cancelled logout
    // leaves closing as it was (it asks); when the session does end, quitting with the window
    // hidden in the tray gives the row its last rewrite, once.
    void sessionEndKeepsTheRowCurrent()
    {
        m_sim.conn(1, 8192, "Home").rewrite();
        for (int i = 0; i < 3; ++i)
            poll(*m_window);
        m_window->sessionEnding();
        QCOMPARE(selectRows(m_window->database(), QStringLiteral("SELECT waktua FROM log")),
                 (QList<QVariantList>{{3}}));
        poll(*m_window);
        poll(*m_window);
        QCOMPARE(m_window->state().OnlineSeconds, 5);

        m_window->show();
        m_prompter.answer = false;
        QVERIFY(!m_window->close());
        QCOMPARE(m_prompter.asked, QStringList{TFmain::closeQuestion()});

        m_window->hide();
        m_window->applicationQuitting();
        m_window->applicationQuitting();
        poll(*m_window);
        QCOMPARE(
            selectRows(m_window->database(), QStringLiteral("SELECT Duration,waktua FROM log")),
            (QList<QVariantList>{{QStringLiteral("0:0:5"), 5}}));
    }

    // The end of the program and a poll that was already due, handled in the same pass of
    // the event loop: the poll records nothing, so the connection is not counted twice.
    void anOverduePollAfterTheEndRecordsNothing_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("termination signal") << QStringLiteral("signal");
        QTest::newRow("confirmed close") << QStringLiteral("close");
        QTest::newRow("quitting") << QStringLiteral("quit");
    }
    void anOverduePollAfterTheEndRecordsNothing()
    {
        QFETCH(QString, end);
        m_sim.conn(1, 8192, "Home").rewrite();
        for (int i = 0; i < 3; ++i)
            poll(*m_window);
        m_window->show();
        m_prompter.answer = true;
        TFmain* w = m_window.get();
        if (end == QLatin1String("signal"))
            QMetaObject::invokeMethod(w, &TFmain::terminate, Qt::QueuedConnection);
        else if (end == QLatin1String("close"))
            QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(w, &TFmain::applicationQuitting, Qt::QueuedConnection);
        QMetaObject::invokeMethod(w, &TFmain::Timer3Timer, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QCOMPARE(m_window->state().Recording, 0);
        QCOMPARE(
            selectRows(m_window->database(), QStringLiteral("SELECT Duration,waktua FROM log")),
            (QList<QVariantList>{{QStringLiteral("0:0:3"), 3}}));
    }

    // While the log cannot be written the window says so, without a box; it clears when the
    // log takes the row again.
    void aLogThatCannotBeWrittenIsShown()
    {
        // Another program's doing: the log refuses new rows for a while.
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(m_window->database().databaseName());
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY(
            q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON log "
                                  "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")));
        m_sim.conn(1, 8192, "Home").rewrite();
        for (int i = 0; i < 3; ++i)
            poll(*m_window);
        auto* problem = m_window->findChild<QLabel*>(QStringLiteral("logProblem"));
        QVERIFY(!problem->isHidden());
        QVERIFY2(problem->text().startsWith(QStringLiteral("The usage log cannot be written")),
                 qPrintable(problem->text()));
        QVERIFY(m_window->logProblem().contains(QStringLiteral("disk is full")));
        QVERIFY(m_prompter.messages.isEmpty());
        QVERIFY(q.exec(QStringLiteral("DROP TRIGGER refuse")));
        poll(*m_window);
        QVERIFY(problem->isHidden());
        QCOMPARE(selectRows(other, QStringLiteral("SELECT waktua FROM log")),
                 (QList<QVariantList>{{3}}));
        q.finish();
        other.close();
        other = {};
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    void startUpListsThisMonth()
    {
        insertLogRows(m_window->database(), {{"Now", "03", "26", 60, "0:1:0"},
                                             {"Before", "02", "26", 120, "0:2:0"},
                                             {"Old", "03", "15", 180, "0:3:0"}});
        auto* years = m_window->findChild<QComboBox*>(QStringLiteral("ComboBox3"));
        QCOMPARE(years->itemText(years->count() - 1), QStringLiteral("2026"));
        QCOMPARE(years->itemText(15), QStringLiteral("2015"));

        m_window->Timer2Timer();
        auto* entries = m_window->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
        QCOMPARE(entries->currentText(), QStringLiteral("All"));
        QCOMPARE(entries->count(), 4);
        QCOMPARE(m_window->findChild<QComboBox*>(QStringLiteral("ComboBox2"))->currentText(),
                 QStringLiteral("March"));
        QCOMPARE(years->currentText(), QStringLiteral("2026"));
        auto* grid = m_window->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("Now"));
        QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("Label28"))->text(),
                 QStringLiteral("1"));
        QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("Label32"))->text(),
                 QStringLiteral("0:1:0"));

        // "Sort log" applies a changed choice; entering the entry list refills it.
        years->setCurrentIndex(15);
        m_window->SpeedButton5Click();
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("Old"));
    }

    // A long listing: the grid knows of a page of rows at first (its view keeps a few bytes for
    // every row it knows of) and of the next page each time it is scrolled to the end; a
    // connection that begins shows at the top all the same.
    void longListingGrowsAsItIsScrolled()
    {
        QList<LogRow> rows;
        for (int i = 0; i < 1000; ++i)
            rows.append({"Home", "03", "26", i});
        insertLogRows(m_window->database(), rows);
        m_window->Timer2Timer();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto* grid = m_window->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("Label28"))->text(),
                 QStringLiteral("1000"));
        const int page = LogPageModel::pageSize;
        QCOMPARE(grid->verticalHeader()->count(), page);
        const auto duration = [&](int row) { return grid->model()->index(row, 3).data(); };
        QCOMPARE(duration(0), QStringLiteral("0:0:999")); // newest first

        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QTRY_COMPARE(grid->verticalHeader()->count(), 2 * page);
        QCOMPARE(duration(2 * page - 1), QStringLiteral("0:0:%1").arg(1000 - 2 * page));
        // The keyboard's way to the end reads on as well.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(grid->verticalHeader()->count() > 2 * page);
        for (int i = 0; i < 4 && grid->verticalHeader()->count() < 1000; ++i) {
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::processEvents();
        }
        QCOMPARE(grid->verticalHeader()->count(), 1000);
        QCOMPARE(duration(999), QStringLiteral("0:0:0"));

        m_sim.conn(1, 8192, "Home").rewrite();
        poll(*m_window);
        QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("Label28"))->text(),
                 QStringLiteral("1001"));
        QVERIFY(grid->verticalHeader()->count() <= 1001);
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("Home"));
        QCOMPARE(duration(1), QStringLiteral("0:0:999"));
    }

    // Larger than designed, the grid takes the room and shows every column; what is below it
    // keeps to the bottom edge (the filter's side to the right one too), the toolbar and the
    // promotion stay. Smaller than designed, the form scrolls. The size, place and state are
    // kept for the next start.
    void windowGrowsAndKeepsItsPlace()
    {
        TFmain& w = *m_window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* grid = w.findChild<QTableView*>(QStringLiteral("DBGrid1"));
        auto* client = w.findChild<QWidget*>(QStringLiteral("client"));
        auto* area = w.findChild<QScrollArea*>(QStringLiteral("DesignedArea"));
        const auto at = [&](const char* name) {
            return w.findChild<QWidget*>(QString::fromLatin1(name))->geometry();
        };
        QCOMPARE(client->size(), QSize(519, 544)); // its designed size where it fits
        QVERIFY(!area->verticalScrollBar()->isVisible());
        const QRect count = at("Label26"), filter = at("GroupBox1"), toolbar = at("Panel1"),
                    promotion = at("Panel2"), live = at("liveLine");
        QVERIFY(grid->horizontalScrollBar()->isVisible()); // cost and traffic a scroll away

        const QSize larger = w.size() + QSize(200, 20);
        w.resize(larger);
        QTRY_COMPARE(client->size(), QSize(719, 564));
        QCOMPARE(grid->geometry(), QRect(5, 164, 709, 248));
        QCOMPARE(at("Label26"), count.translated(0, 20));
        QCOMPARE(at("GroupBox1"), filter.translated(200, 20));
        QCOMPARE(at("liveLine"), live.translated(0, 20));
        QCOMPARE(at("Panel1"), toolbar);
        QCOMPARE(at("Panel2"), promotion);
        QTRY_VERIFY(!grid->horizontalScrollBar()->isVisible()); // every column in sight

        w.resize(300, 200);
        QTRY_COMPARE(w.size(), QSize(300, 200));
        QCOMPARE(client->size(), QSize(519, 544));
        QCOMPARE(grid->geometry(), QRect(5, 164, 509, 228));
        QTRY_VERIFY(area->verticalScrollBar()->isVisible());
        QTRY_VERIFY(area->horizontalScrollBar()->isVisible());

        w.resize(larger);
        QTRY_COMPARE(w.size(), larger);
        w.move(30, 10); // all of it on the screen
        QTRY_COMPARE(w.frameGeometry().topLeft(), QPoint(30, 10));
        const QPoint where = w.geometry().topLeft(), outer = w.frameGeometry().topLeft();
        m_prompter.answer = true;
        QVERIFY(w.close());
        const MainWindowPlace kept = readMainWindowPlace(QStringLiteral("config/config.ini"));
        QCOMPARE(kept.size, larger);
        QCOMPARE(kept.position.value_or(QPoint(-1, -1)), outer); // where its frame begins
        QVERIFY(!kept.maximized);
        m_window.reset();
        TFmain again(services(true));
        QCOMPARE(again.size(), larger);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.geometry().topLeft(), where);
        m_prompter.answer = true;
        QVERIFY(again.close());
    }

    // A kept size or place the screen cannot hold (another screen, a larger scale) opens all
    // in sight: at most the screen's available area, moved onto it.
    void windowOpensOnTheScreen_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<std::optional<QPoint>>("kept");
        QTest::addColumn<QRect>("placed");
        const QMargins frame(2, 30, 2, 2);
        QTest::newRow("designed, centred")
            << QSize(519, 568) << frame << std::optional<QPoint>() << QRect(240, 230, 519, 568);
        QTest::newRow("too high for the screen: its height")
            << QSize(1038, 1124) << frame << std::optional<QPoint>() << QRect(2, 30, 996, 968);
        QTest::newRow("kept where the screen is")
            << QSize(519, 568) << frame << std::optional<QPoint>(QPoint(100, 50))
            << QRect(102, 80, 519, 568);
        QTest::newRow("kept across the right edge: moved in")
            << QSize(519, 568) << frame << std::optional<QPoint>(QPoint(700, 50))
            << QRect(479, 80, 519, 568);
        QTest::newRow("kept above the screen (title out of reach): centred")
            << QSize(519, 568) << frame << std::optional<QPoint>(QPoint(100, -66))
            << QRect(240, 230, 519, 568);
        QTest::newRow("kept on a screen no longer there: centred")
            << QSize(519, 568) << frame << std::optional<QPoint>(QPoint(2000, 50))
            << QRect(240, 230, 519, 568);
        QTest::newRow("kept on the second screen, lower than it: moved up")
            << QSize(519, 568) << frame << std::optional<QPoint>(QPoint(1100, 10))
            << QRect(1102, 30, 519, 568);
    }
    void windowOpensOnTheScreen()
    {
        QFETCH(QSize, client);
        QFETCH(QMargins, frame);
        QFETCH(std::optional<QPoint>, kept);
        QFETCH(QRect, placed);
        // A 1000 x 1000 screen and a 800 x 600 one to its right.
        const QRect first(0, 0, 1000, 1000), second(1000, 0, 800, 600);
        QCOMPARE(fittedClientRect(client, frame, kept, {first, second}, first), placed);
    }

    // A window left maximized opens maximized, and keeps the size it goes back to.
    void windowKeepsItsMaximizedState()
    {
        QVERIFY(keepMainWindowPlace(QStringLiteral("config/config.ini"),
                                    {QSize(600, 580), QPoint(10, 10), true}));
        m_window.reset();
        m_window = std::make_unique<TFmain>(services(true));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(m_window->isMaximized());
        m_prompter.answer = true;
        QVERIFY(m_window->close());
        const MainWindowPlace kept = readMainWindowPlace(QStringLiteral("config/config.ini"));
        QVERIFY(kept.maximized);
        QCOMPARE(kept.size, QSize(600, 580));
    }

    // Entering the entry list (focus from another control) refills it and keeps the choice;
    // focus coming back from its own popup or from another window leaves it alone.
    void enteringTheEntryListKeepsTheChoice_data()
    {
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<bool>("refilled");
        QTest::newRow("mouse") << Qt::MouseFocusReason << true;
        QTest::newRow("tab") << Qt::TabFocusReason << true;
        QTest::newRow("back tab") << Qt::BacktabFocusReason << true;
        QTest::newRow("shortcut") << Qt::ShortcutFocusReason << true;
        QTest::newRow("list closed") << Qt::PopupFocusReason << false;
        QTest::newRow("window activated") << Qt::ActiveWindowFocusReason << false;
    }
    void enteringTheEntryListKeepsTheChoice()
    {
        QFETCH(Qt::FocusReason, reason);
        QFETCH(bool, refilled);
        insertLogRows(m_window->database(), {{"Home", "03", "26", 60}, {"Work", "03", "26", 60}});
        m_window->Timer2Timer();
        auto* entries = m_window->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
        QCOMPARE(entries->count(), 3);
        entries->setCurrentIndex(entries->findText(QStringLiteral("Work")));

        insertLogRows(m_window->database(), {{"Another", "03", "26", 60}});
        QFocusEvent focusIn(QEvent::FocusIn, reason);
        QCoreApplication::sendEvent(entries, &focusIn);
        QCOMPARE(entries->count(), refilled ? 4 : 3);
        QCOMPARE(entries->currentText(), QStringLiteral("Work"));

        // "Sort log" lists the kept choice only.
        m_window->SpeedButton5Click();
        auto* grid = m_window->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("Work"));
    }

    // A program running over New Year can choose the new year once it enters the year list;
    // the choice made keeps its place.
    void theYearListGrowsWithTheYears()
    {
        auto* years = m_window->findChild<QComboBox*>(QStringLiteral("ComboBox3"));
        QCOMPARE(years->itemText(years->count() - 1), QStringLiteral("2026"));
        years->setCurrentIndex(26);
        m_clock.at = QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1));
        QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(years, &focusIn);
        QCOMPARE(years->count(), 28);
        QCOMPARE(years->itemText(27), QStringLiteral("2027"));
        QCOMPARE(years->currentText(), QStringLiteral("2026"));
    }

    // A refill after the chosen entry left the log (its rows were cleared) chooses nothing,
    // which lists every entry.
    void aChoiceNoLongerLoggedIsDropped()
    {
        insertLogRows(m_window->database(), {{"Home", "03", "26", 60}, {"Work", "03", "26", 60}});
        m_window->Timer2Timer();
        auto* entries = m_window->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
        entries->setCurrentIndex(entries->findText(QStringLiteral("Work")));
        QSqlQuery(m_window->database()).exec(QStringLiteral("DELETE FROM log WHERE Entry='Work'"));
        m_window->ComboBox1Enter();
        QCOMPARE(entries->count(), 2);
        QCOMPARE(entries->currentIndex(), -1);
    }

    void clearingIsRefusedWhileOnline()
    {
        m_window->show();
        m_sim.conn(1, 8192, "Home").rewrite();
        poll(*m_window);
        m_prompter.answer = true;
        m_window->SpeedButton2Click();
        QCOMPARE(m_prompter.messages,
                 QStringList{QStringLiteral(
                     "Can not clear log while connection is online\nHang up first")});
        QVERIFY(m_prompter.asked.isEmpty());
        QCOMPARE(selectRows(m_window->database(), QStringLiteral("SELECT id FROM log")).size(), 1);

        m_sim.clear();
        m_sim.rewrite();
        poll(*m_window); // hung up: the row is final
        m_prompter.answer = false;
        m_window->SpeedButton2Click();
        QCOMPARE(m_prompter.asked,
                 QStringList{QStringLiteral(
                     "Do you really want to erase all log that shows in the grid ?")});
        QCOMPARE(selectRows(m_window->database(), QStringLiteral("SELECT id FROM log")).size(), 1);
        m_prompter.answer = true;
        m_window->SpeedButton2Click();
        QVERIFY(selectRows(m_window->database(), QStringLiteral("SELECT id FROM log")).isEmpty());
        QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("Label28"))->text(),
                 QStringLiteral("0"));
        QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("Label33"))->text(),
                 QStringLiteral("0.00"));
    }

    // Delete on the grid erases the selected rows once confirmed, never the row being
    // recorded; Ctrl+Z puts back what the last Delete or Clear log erased.
    void deleteAndUndoFromTheKeyboard()
    {
        insertLogRows(
            m_window->database(),
            {{"Old", "03", "26", 60}, {"Older", "03", "26", 60}, {"Oldest", "03", "26", 60}});
        m_window->Timer2Timer();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        auto* grid = m_window->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        auto* undo = grid->findChild<QAction*>(QStringLiteral("undoClear"));
        QVERIFY(!undo->isEnabled());
        auto ids = [&] {
            return selectRows(m_window->database(),
                              QStringLiteral("SELECT id FROM log ORDER BY id"));
        };
        auto select = [&](std::initializer_list<int> rows) {
            grid->clearSelection();
            for (int row : rows)
                grid->selectionModel()->select(grid->model()->index(row, 0),
                                               QItemSelectionModel::Select |
                                                   QItemSelectionModel::Rows);
        };
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());

        select({0, 2}); // "Oldest" is listed first: the newest row
        m_prompter.answer = false;
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(m_prompter.asked,
                 QStringList{QStringLiteral("Do you really want to erase the 2 selected rows ?")});
        QCOMPARE(ids().size(), 3);
        m_prompter.answer = true;
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(ids(), (QList<QVariantList>{{2}}));
        QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("Label28"))->text(),
                 QStringLiteral("1"));
        QVERIFY(undo->isEnabled());
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ids(), (QList<QVariantList>{{1}, {2}, {3}}));
        QVERIFY(!undo->isEnabled());
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("Oldest"));

        // The connection being recorded stays, whatever else is selected.
        m_sim.conn(1, 8192, "Now").rewrite();
        poll(*m_window);
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("Now"));
        m_prompter.asked.clear();
        select({0, 1});
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(m_prompter.messages,
                 QStringList{QStringLiteral(
                     "Can not delete the connection that is online\nHang up first")});
        QVERIFY(m_prompter.asked.isEmpty());
        QCOMPARE(ids().size(), 4);

        // Clear log, then undo it from the grid's menu.
        m_sim.clear();
        m_sim.rewrite();
        poll(*m_window);
        m_window->SpeedButton2Click();
        QVERIFY(ids().isEmpty());
        QVERIFY(grid->actions().contains(undo));
        undo->trigger();
        QCOMPARE(ids().size(), 4);
    }

    // With a shared log, a machine list beside "Sort log": this machine's own log by default,
    // one machine of the shared log's copy, or all; the totals follow, the rows of the copy
    // are not erased from here, and the report's heading names the machine.
    void machineListChoosesTheSharedCopy()
    {
        m_window.reset();
        MainWindowServices s = services(false);
        QString error;
        s.sharedCopy = LogDatabase::open(QStringLiteral("config/shared.db"), error);
        QVERIFY2(s.sharedCopy, qPrintable(error));
        QSqlDatabase copy = s.sharedCopy->connection();
        QVERIFY(prepareSharedMirror(copy, QStringLiteral("postgresql://h/d"), error));
        QSqlQuery q(copy);
        for (const auto& [machine, seconds] :
             {std::pair{"alpha", 60}, std::pair{"beta", 120}, std::pair{"beta", 30}})
            QVERIFY(q.exec(
                QStringLiteral("insert into log (waktu,Usera,Entry,Duration,tanggal,speed,bulan,"
                               "tahun,waktua,machine) values ('10:00:00','Local','Home','0:0:0',"
                               "'3/1/26',0,'03','26',%1,'%2')")
                    .arg(seconds)
                    .arg(QLatin1String(machine))));
        QSqlQuery local(s.database->connection());
        QVERIFY(local.exec(QStringLiteral(
            "insert into log (waktu,Usera,Entry,Duration,tanggal,speed,bulan,tahun,waktua) "
            "values ('10:00:00','Local','Home','0:0:0','3/1/26',0,'03','26',5)")));
        Plan shared;
        shared.entry = QStringLiteral("Home");
        shared.allowedSeconds = 600;
        QVERIFY(writePlan(copy, shared, error)); // as copied from the server's plans
        QList<qint64> erasedOnServer;
        s.eraseShared = [&](const QList<qint64>& ids) { erasedOnServer = ids; };
        TFmain w(std::move(s));
        w.logView().sortlog(
            {QStringLiteral("All"), 3, QStringLiteral("March"), 26, QStringLiteral("2026")});
        auto* machines = w.findChild<EntryComboBox*>(QStringLiteral("Machines"));
        QVERIFY(machines);
        auto* sort = w.findChild<QToolButton*>(QStringLiteral("SpeedButton5"));
        auto* count = w.findChild<QLabel*>(QStringLiteral("Label28"));
        auto* time = w.findChild<QLabel*>(QStringLiteral("Label32"));
        const auto list = [&](const QString& machine) {
            emit machines->entered();
            machines->setCurrentIndex(machines->findText(machine));
            QVERIFY2(machines->currentText() == machine, qPrintable(machine));
            sort->click();
        };
        QCOMPARE(machines->currentText(), QStringLiteral("This machine"));
        w.show();
        auto* bar = w.findChild<QProgressBar*>(QStringLiteral("PlanBar"));
        QVERIFY(bar->isHidden()); // this machine has no plan
        list(QStringLiteral("All"));
        QCOMPARE(count->text(), QStringLiteral("3"));
        QCOMPARE(time->text(), QStringLiteral("0:3:30"));
        // The shared plan, as every machine used it.
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->format(), QStringLiteral("Home: 0:3:30 of 0:10:0 (35 %)"));
        QCOMPARE(w.logPanel().heading().machine, QStringLiteral("All"));
        // The grid says whose each row is, in a column of its own.
        LogPageModel* grid = w.logView().model();
        QCOMPARE(grid->columnCount(), int(LogPageModel::ColumnCount));
        QCOMPARE(grid->headerData(LogPageModel::Machine, Qt::Horizontal).toString(),
                 QStringLiteral("Machine"));
        QStringList whose;
        for (int i = 0; i < grid->rowCount(); ++i)
            whose << grid->index(i, LogPageModel::Machine).data().toString();
        whose.sort();
        QCOMPARE(whose, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"),
                                     QStringLiteral("beta")}));
        list(QStringLiteral("beta"));
        QCOMPARE(count->text(), QStringLiteral("2"));
        QCOMPARE(w.logPanel().heading().machine, QStringLiteral("beta"));
        // The chart draws what is listed: beta's rows of the copy.
        w.openChart();
        qint64 charted = 0;
        for (const ChartBar& bar : w.chartWindow()->view()->chart().bars)
            charted += bar.seconds;
        QCOMPARE(charted, qint64(150));
        w.chartWindow()->close();
        QCOMPARE(machines->count(), 4); // this machine, alpha, beta, All

        // "Clear log" asks the server to erase exactly the listed rows; the copy changes only
        // when the server says it did (the rows go through the copy).
        m_prompter.answer = true;
        w.SpeedButton2Click();
        QCOMPARE(erasedOnServer, (QList<qint64>{2, 3}));
        QCOMPARE(count->text(), QStringLiteral("2"));
        w.logPanel().sharedRowsErased(QStringLiteral("the shared log cannot be reached"));
        QCOMPARE(
            m_prompter.messages,
            QStringList{QStringLiteral("the shared log cannot be reached\nNothing was erased.")});

        list(QStringLiteral("This machine"));
        QCOMPARE(count->text(), QStringLiteral("1"));
        QCOMPARE(w.logPanel().heading().machine, QString());
        QCOMPARE(w.logView().model()->columnCount(), int(LogPageModel::Machine)); // its own
        QVERIFY(bar->isHidden()); // this machine's own plans again: none
    }

    // A shared log that cannot be reached: the window and the tray's tip say how many rows
    // wait for it, and the machine's own log records as always.
    void unreachableSharedLogIsSaid()
    {
        m_window.reset();
        MainWindowServices s = services(true);
        QSqlQuery q(s.database->connection());
        QVERIFY(q.exec(QStringLiteral(
            "insert into log (waktu,Usera,Entry,Duration,tanggal,speed,bulan,tahun,waktua) "
            "values ('10:00:00','Local','Home','0:0:0','3/1/26',0,'03','26',5)")));
        QString error;
        // Nothing listens on port 1: each try fails at once.
        const std::optional<SharedLogAddress> address =
            parseSharedLogAddress(QStringLiteral("postgresql://nobody@127.0.0.1:1/shared"), error);
        QVERIFY(address);
        SharedLogSync sync(s.database->path(), QStringLiteral("config/shared.db"), *address,
                           QStringLiteral("alpha"));
        s.sharedLog = &sync;
        TFmain w(std::move(s));
        auto* line = w.findChild<QLabel*>(QStringLiteral("logProblem"));
        // The first try, on the sync's own thread; events are processed while it is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!line->isHidden(), 20000);
        QCOMPARE(line->text(), QStringLiteral("shared log unreachable: 1 row waiting"));
        // Why, as this machine can tell: the server's silence, or no driver to ask it with.
        const QLatin1String why = QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))
                                      ? QLatin1String("cannot be reached")
                                      : QLatin1String("driver is not installed");
        QVERIFY2(line->toolTip().contains(why), qPrintable(line->toolTip()));
        auto* tray = w.findChild<QSystemTrayIcon*>(QStringLiteral("tray"));
        QVERIFY(tray->toolTip().contains(QLatin1String("shared log unreachable: 1 row waiting")));
    }

    // Tab walks the window as it is read: the toolbar, the grid, the filter, "Sort log".
    void tabOrderFollowsTheLayout()
    {
        QStringList names;
        QWidget* w = m_window->findChild<QWidget*>(QStringLiteral("SpeedButton4"));
        for (int i = 0; i < 12; ++i) {
            names << w->objectName();
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || w->objectName().isEmpty());
        }
        QCOMPARE(names,
                 (QStringList{QStringLiteral("SpeedButton4"), QStringLiteral("SpeedButton2"),
                              QStringLiteral("SpeedButton1"), QStringLiteral("SpeedButton3"),
                              QStringLiteral("SpeedButton6"), QStringLiteral("ChartButton"),
                              QStringLiteral("DBGrid1"), QStringLiteral("ComboBox1"),
                              QStringLiteral("ComboBox2"), QStringLiteral("ComboBox3"),
                              QStringLiteral("SpeedButton5"), QStringLiteral("SpeedButton4")}));
    }

    void reportOpensOnePreview()
    {
        m_window->SpeedButton1Click(); // no report form
        QCOMPARE(m_prompter.messages,
                 QStringList{QStringLiteral(
                     "Your default printer is currently a disconnected networked perinter\n"
                     "Please set your default printer to local printer and restart Dialtally ")});
        TFprintlog form;
        m_window->setForms(nullptr, nullptr, nullptr, &form);
        m_window->SpeedButton1Click();
        const auto previews = m_window->findChildren<QPrintPreviewDialog*>();
        QCOMPARE(previews.size(), 1);
        QVERIFY(previews.first()->isVisible());
        QVERIFY(!previews.first()->isModal());
        QCOMPARE(form.QuickRep1.control(QStringLiteral("Lentry"))->text, QStringLiteral("All"));
        m_window->SpeedButton1Click(); // the open preview comes to the front instead
        QCOMPARE(m_window->findChildren<QPrintPreviewDialog*>().size(), 1);
        poll(*m_window); // the tracker goes on while it is open
        previews.first()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(m_window->findChildren<QPrintPreviewDialog*>().isEmpty());
        QCOMPARE(m_prompter.messages.size(), 1);
    }

    void startUpFollowsTheSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<bool>("tipShown");
        QTest::newRow("no file") << QByteArray() << true << false;
        QTest::newRow("minimized")
            << QByteArray("[general]\nstartminimized=1\ntipoftheday=0\n") << false << false;
        QTest::newRow("odd value") << QByteArray("[general]\nstartminimized=2\n") << false << false;
        QTest::newRow("tip") << QByteArray("[general]\nstartminimized=0\ntipoftheday=1\n") << true
                             << true;
    }
    void startUpFollowsTheSettingsFile()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, windowShown);
        QFETCH(bool, tipShown);
        if (!ini.isEmpty())
            writeFile(m_dir->file(QStringLiteral("config/config.ini")), ini);
        auto autostart = xdgAutostart(m_dir->file(QStringLiteral("xdg")));
        TFtip tip;
        TFconfig config(*m_window, m_prompter, *autostart);
        config.setTipCheckBox(tip.CheckBox1);
        m_window->setForms(nullptr, &tip, &config, nullptr);
        m_window->Timer2Timer();
        QCOMPARE(m_window->isVisible(), windowShown);
        QCOMPARE(tip.isVisible(), tipShown);
        QCOMPARE(tip.CheckBox1->isChecked(), tipShown);
        QCOMPARE(config.CheckBox2->isChecked(), !windowShown && ini.contains("=1"));
        QVERIFY(m_prompter.messages.isEmpty());
    }

    void unreadableSettingsSkipTheStartUp()
    {
        class Broken final : public Autostart {
        public:
            std::optional<QString> read(QString& error) const override
            {
                error = QStringLiteral("Invalid data type for 'dialtally'");
                return std::nullopt;
            }
            bool write(const QString&, QString&) override { return true; }
            void remove() override {}
        } broken;
        TFconfig config(*m_window, m_prompter, broken);
        m_window->setForms(nullptr, nullptr, &config, nullptr);
        m_window->Timer2Timer();
        QCOMPARE(m_prompter.messages,
                 QStringList{QStringLiteral("Invalid data type for 'dialtally'")});
        QVERIFY(!m_window->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_window->findChild<QTimer*>(QStringLiteral("Timer2")));
    }

    // From a grid with rows, Tab goes on to the filter and Shift+Tab back to the toolbar, in
    // one press each: the keyboard is not kept cell by cell in the grid; and the keyboard
    // sorts it as a click on a title does. (Last: the window it makes active would be the
    // active one for the tests after it.)
    void theGridIsUsedByKeyboard()
    {
        insertLogRows(m_window->database(), {{"Home ISP", "03", "26", 61},
                                             {"Home ISP", "03", "26", 62},
                                             {"Home ISP", "03", "26", 60}});
        m_window->logView().sortlog({QString(), 0, QString(), 0, QString()});
        m_window->showlog();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        auto* grid = m_window->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        QCOMPARE(grid->model()->rowCount(), 3);
        for (const auto& [modifier, next] :
             {std::pair{Qt::NoModifier, QStringLiteral("ComboBox1")},
              std::pair{Qt::ShiftModifier, QStringLiteral("ChartButton")}}) {
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, 0));
            QTest::keyClick(grid, modifier == Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                            modifier);
            QVERIFY(QApplication::focusWidget());
            QCOMPARE(QApplication::focusWidget()->objectName(), next);
        }

        auto ids = [&] {
            QList<qint64> listed;
            for (int row = 0; row < grid->model()->rowCount(); ++row)
                listed << grid->model()->index(row, 0).data(LogPageModel::IdRole).toLongLong();
            return listed;
        };
        QCOMPARE(ids(), (QList<qint64>{3, 2, 1})); // newest first
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, LogPageModel::Duration));
        // 61, 62 and 60 seconds: shortest first, then longest first, then shortest again.
        for (const QList<qint64>& expected :
             {QList<qint64>{3, 1, 2}, QList<qint64>{2, 1, 3}, QList<qint64>{3, 1, 2}}) {
            QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(ids(), expected);
            QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), int(LogPageModel::Duration));
        }
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
