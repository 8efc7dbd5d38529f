// The usage chart's window, opened from the main window and following its filter.
#include "chartwindow.h"
#include "mainwindowfixture.h"
#include "textfit.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

class TestChartWindow : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { installFormStyle(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The usage chart opens from the main window with what it lists, follows a change of the
    // filter, charts another measure when asked, and has its figures in a table to copy.
    void chartFollowsTheFilter()
    {
        insertLogRows(
            m_window->database(),
            {{"Home", "03", "26", 600}, {"Office", "03", "26", 1800}, {"Home", "02", "26", 60}});
        QSqlQuery q(m_window->database());
        QVERIFY(q.exec(QStringLiteral("UPDATE log SET tanggal = '3/7/26' WHERE bulan = '03'")));
        m_window->show();
        m_window->logView().sortlog(
            {QStringLiteral("All"), 3, QStringLiteral("3"), 26, QStringLiteral("26")});
        m_window->logView().showlog();
        m_window->openChart();
        ChartWindow* chart = m_window->chartWindow();
        QVERIFY(chart && chart->isVisible());
        QCOMPARE(chart->view()->chart().bars.size(), std::size_t(31));
        QCOMPARE(chart->view()->chart().bars[6].seconds, qint64(2400));
        QCOMPARE(chart->ChartTable->rowCount(), 31);
        QCOMPARE(chart->ChartTable->item(6, 0)->text(), QStringLiteral("7 Mar 2026"));
        QCOMPARE(chart->ChartTable->item(6, 1)->text(), QStringLiteral("0:40:0"));

        // Another entry listed: the chart follows.
        m_window->logView().sortlog(
            {QStringLiteral("Home"), 3, QStringLiteral("3"), 26, QStringLiteral("26")});
        m_window->logView().showlog();
        QCOMPARE(chart->view()->chart().bars[6].seconds, qint64(600));
        QCOMPARE(chart->view()->chart().heading, QStringLiteral("Home, March 2026"));
        // Every month of the year.
        m_window->logView().sortlog(
            {QStringLiteral("Home"), 0, QStringLiteral("All"), 26, QStringLiteral("26")});
        m_window->logView().showlog();
        QCOMPARE(chart->view()->chart().bars.size(), std::size_t(12));
        QCOMPARE(chart->view()->chart().bars[1].seconds, qint64(60));

        chart->MeasureBox->setCurrentIndex(chart->MeasureBox->findText(QStringLiteral("traffic")));
        QCOMPARE(chart->view()->measure(), Measure::Traffic);
        // The bar under the pointer is found for its tip.
        chart->resize(640, 520);
        const QRect area = chart->view()->rect();
        QVERIFY(chart->view()->barAt(QPoint(area.width() / 2, area.height() / 2)) >= 0);
        QCOMPARE(chart->view()->barAt(QPoint(1, 1)), -1);

        chart->ChartTable->selectRow(2);
        QTest::keySequence(chart->ChartTable, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("period\ttime (seconds)\ttraffic (bytes)\treceived (bytes)\t"
                                "sent (bytes)\tcost\n"
                                "March 2026\t600\t0\t0\t0\t0.00\n"));
        // From the measure list too: the window's rows, not nothing.
        QApplication::clipboard()->clear();
        chart->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(chart));
        chart->MeasureBox->setFocus();
        QTest::keySequence(chart->MeasureBox, QKeySequence::Copy);
        QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("March 2026\t600")));
    }
};

QTEST_MAIN(TestChartWindow)
#include "tst_chartwindow.moc"
