#include "umain.h"

#include "artwork.h"
#include "configstore.h"
#include "datafolder.h"
#include "dialogs.h"
#include "entrycombobox.h"
#include "helpwindow.h"
#include "links.h"
#include "loggrid.h"
#include "logpagemodel.h"
#include "placement.h"
#include "promotion.h"
#include "reportcommand.h"
#include "reportoutput.h"
#include "shell.h"
#include "textfit.h"
#include "traffic.h"
#include "uabout.h"
#include "uconfig.h"
#include "uprintlog.h"
#include "utip.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>

TFmain::TFmain(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent)
    , m_services(std::move(services))
    , m_records(*m_services.database, m_state, *m_services.clock, m_services.locale)
    , m_tracker(m_state, *m_services.dialUp, m_records)
    , m_logView(m_services.database->connection(), m_services.locale)
{
    setObjectName(QStringLiteral("Fmain"));
    buildWindow();
    buildMenus();
    buildGridMenu();
    addShortcuts();

    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(m_services.pollIntervalMs);
    connect(Timer3, &QTimer::timeout, this, &TFmain::Timer3Timer);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, &TFmain::Timer2Timer);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(8000);
    connect(Timer1, &QTimer::timeout, this, &TFmain::Timer1Timer);

    connect(&m_tracker, &ConnectionTracker::onlineEntryShown, this, [this](const QString& text) {
        if (text != m_onlineEntryShown) { // every second; mostly the same text
            m_onlineEntryShown = text;
            setFittedText(Label8, text);
        }
    });
    connect(&m_records, &ConnectionRecords::written, this, &TFmain::logWritten);
    connect(&m_records, &ConnectionRecords::problemChanged, this, &TFmain::showLogProblem);
    // The grid forgets its columns' widths whenever its rows are listed afresh.
    connect(m_logView.model(), &QAbstractItemModel::modelReset, this,
            [this] { applyLogGridColumns(m_logView.model(), DBGrid1); });
    connect(&m_logView, &LogView::shown, this, [this](const LogTotalsText& totals) {
        Label28->setText(totals.count);
        Label32->setText(totals.time);
        Label33->setText(totals.cost);
    });
    connect(ComboBox1, &EntryComboBox::entered, this, &TFmain::ComboBox1Enter);
    connect(ComboBox3, &EntryComboBox::entered, this, &TFmain::ComboBox3Enter);

    // Creation: the promotion text, the shared lists, the counters.
    Label9->setText(promotionText());
    m_state.EntryNames.clear();
    m_state.OnlineSeconds = 0;
    m_state.PromoLoaded = 0;
    loadiklan();
    connect(&m_tracker, &ConnectionTracker::promotionReloadRequested, this, &TFmain::loadiklan);

    if (m_services.useTray)
        buildTray();
    // Centred on the desktop when first shown; afterwards it stays where the user put it.
    new WindowPlacer(this, [this](const QMargins& frame) {
        return centredClientRect(size(), frame, screen()->availableGeometry());
    });
}

TFmain::~TFmain() = default;

void TFmain::setForms(TFabout* about, TFtip* tip, TFconfig* config, TFprintlog* printlog)
{
    Fabout = about;
    Ftip = tip;
    Fconfig = config;
    Fprintlog = printlog;
}

void TFmain::start()
{
    Timer3->start();
    // Without a notification area the program would be unreachable while hidden: it starts
    // minimized instead. A window manager takes a window shown minimized before it was ever
    // mapped as a normal one, so the window is shown first and minimized once it is there.
    if (!tray) {
        show();
        minimizeOnceShown(50);
    }
}

void TFmain::minimizeOnceShown(int looks)
{
    if (m_ending)
        return;
    if ((windowHandle() && windowHandle()->isExposed()) || looks <= 0) {
        showMinimized();
        return;
    }
    QTimer::singleShot(20, this, [this, looks] { minimizeOnceShown(looks - 1); });
}

void TFmain::scheduleStartup()
{
    if (Timer2)
        Timer2->start();
}

QString TFmain::closeQuestion()
{
    return QStringLiteral("Close application ?\nDialtally will stop recording your online time");
}

void TFmain::Timer3Timer()
{
    m_tracker.poll();
    updateTrayTip();
    updateOnlineShown();
}

void TFmain::updateOnlineShown()
{
    const bool online = m_state.Recording == 1;
    if (online) {
        const QString text =
            QStringLiteral("Online: ") + onlineText(m_state.OnlineEntry, m_state.DurationText,
                                                    m_state.TrafficDown, m_state.TrafficUp);
        if (text != m_liveText) {
            m_liveText = text;
            setFittedText(LiveLine, text);
        }
    }
    LiveLine->setVisible(online);
    if (tray && online != m_trayShowsOnline) {
        tray->setIcon(online ? onlineIcon() : programIcon());
        m_trayShowsOnline = online;
    }
}

void TFmain::addShortcuts()
{
    // The keys people expect, besides the menus' own: help, the report, ending (through the
    // question closing always asks), and Alt with a letter of each toolbar button.
    const std::pair<QKeySequence, std::function<void()>> keys[] = {
        {QKeySequence(Qt::Key_F1), [this] { help1Click(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_P), [this] { SpeedButton1Click(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); }},
        {QKeySequence(Qt::ALT | Qt::Key_C), [this] { SpeedButton4Click(); }},
        {QKeySequence(Qt::ALT | Qt::Key_L), [this] { SpeedButton2Click(); }},
        {QKeySequence(Qt::ALT | Qt::Key_R), [this] { SpeedButton1Click(); }},
        {QKeySequence(Qt::ALT | Qt::Key_X), [this] { close(); }},
        {QKeySequence(Qt::ALT | Qt::Key_H), [this] { SpeedButton6Click(); }},
    };
    for (const auto& [key, action] : keys)
        connect(new QShortcut(key, this), &QShortcut::activated, this, action);
}

void TFmain::updateTrayTip()
{
    if (!tray)
        return;
    const bool online = m_state.Recording == 1;
    const QString problem = m_records.problem();
    const QString tip = trayTipText(
        online ? m_state.OnlineEntry : QString(), m_state.DurationText, m_state.TrafficDown,
        m_state.TrafficUp,
        problem.isEmpty() ? QString()
                          : QStringLiteral("The usage log cannot be written: ") + problem);
    if (tip != tray->toolTip()) // every second while online
        tray->setToolTip(tip.left(127));
}

void TFmain::Timer2Timer()
{
    if (!Timer2)
        return;
    QString error;
    if (Fconfig && !Fconfig->loadcfg(&error)) {
        m_services.prompter->error(this, error);
    } else {
        ComboBox1Enter();
        ComboBox1->setCurrentIndex(0);
        const QDate today = m_services.clock->now().date();
        ComboBox2->setCurrentIndex(today.month());
        ComboBox3->setCurrentIndex(today.year() % 100);
        sortlog();
        showlog();
        updateUndo(); // an erase before the last exit can still be undone
        const QString settings = QString::fromLatin1(settingsPath);
        if (showMainWindowAtStartup(settings))
            trayRestore();
        if (Ftip && showTipAtStartup(settings))
            Ftip->popUp();
    }
    // The deferred start-up runs once.
    Timer2->stop();
    Timer2->deleteLater();
    Timer2 = nullptr;
}

void TFmain::Timer1Timer()
{
    if (const std::optional<QString> text = nextPromotion(m_promotions))
        Label9->setText(*text);
}

void TFmain::loadiklan()
{
    Timer1->stop();
    loadPromotions(m_promotions, QStringLiteral("config/iklan.cfg"));
    startRotation();
}

// The promotion texts rotate while the window is shown (not hidden to the tray) and there are
// texts to show.
void TFmain::startRotation()
{
    if (isVisible() && !isMinimized() && !m_promotions.list.texts.isEmpty())
        Timer1->start();
}

void TFmain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_viewStale)
        showlog();
    if (!Timer1->isActive())
        startRotation();
}

void TFmain::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    Timer1->stop();
}

void TFmain::OpenURL(const QString& url)
{
    openWithBrowser(url);
}

void TFmain::SpeedButton6Click()
{
    OpenURL(links::siteBase());
}

void TFmain::gotohomepage1Click()
{
    OpenURL(links::siteBase() + QLatin1Char('/'));
}

void TFmain::Label9Click()
{
    OpenURL(links::siteBase() + QStringLiteral("/download.htm"));
}

void TFmain::onlinehelp1Click()
{
    OpenURL(links::siteBase() + QStringLiteral("/helpfile.htm"));
}

void TFmain::help1Click()
{
    // The compiled help where the platform can show it and the file is there; else the same
    // pages in the program's own window. Never nothing.
    if (openHelpFile(findHelpFile(QDir::currentPath(), QCoreApplication::applicationDirPath())))
        return;
    if (!m_help) {
        m_help = new HelpWindow(this);
        m_help->setFont(font());
        new WindowPlacer(m_help, [this](const QMargins& frame) {
            return centredClientRect(m_help->size(), frame, frameGeometry());
        });
        m_help->openExternal = [this](const QUrl& url) {
            if (url.scheme() == QLatin1String("mailto"))
                openWithDesktop(url.toString());
            else
                OpenURL(url.toString());
        };
    }
    m_help->showPage(QStringLiteral("index.html"));
}

void TFmain::about2Click()
{
    if (Fabout)
        Fabout->about2Click();
}

void TFmain::tipoftheday1Click()
{
    if (Ftip)
        Ftip->popUp();
}

void TFmain::sortlog()
{
    m_logView.sortlog({ComboBox1->currentText(), ComboBox2->currentIndex(),
                       ComboBox2->currentText(), ComboBox3->currentIndex(),
                       ComboBox3->currentText()});
}

void TFmain::showlog()
{
    m_viewStale = false;
    m_logView.showlog();
}

// Nobody sees the list while the window is hidden or minimized: it is brought up to date when
// the window shows again. While shown, it follows the write without a requery.
void TFmain::logWritten(const LogWrite& write)
{
    if (m_viewStale || !isVisible() || isMinimized()) {
        m_viewStale = true;
        return;
    }
    m_logView.applyWrite(write);
}

QStringList TFmain::refreshEntryNames()
{
    m_state.EntryNames.clear();
    m_services.dialUp->GetEntries();
    return m_state.EntryNames;
}

void TFmain::SpeedButton4Click()
{
    if (Fconfig)
        Fconfig->exec();
}

void TFmain::SpeedButton5Click()
{
    sortlog();
    showlog();
}

void TFmain::ComboBox1Enter()
{
    // The choice on show stays chosen while the log still has it.
    const QString chosen = ComboBox1->currentText();
    ComboBox1->clear();
    ComboBox1->addItem(QStringLiteral("All"));
    ComboBox1->addItems(loggedEntries(database()));
    if (!chosen.isEmpty())
        ComboBox1->setCurrentIndex(
            ComboBox1->findText(chosen, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    else
        ComboBox1->setCurrentIndex(-1);
    fitComboTexts(ComboBox1);
}

void TFmain::ComboBox3Enter()
{
    // "All", then 2001 up to this year: the index stays the year minus 2000.
    const int thisYear = m_services.clock->now().date().year();
    for (int year = 2000 + ComboBox3->count(); year <= thisYear; ++year)
        ComboBox3->addItem(QString::number(year));
    fitComboTexts(ComboBox3);
}

void TFmain::SpeedButton2Click()
{
    if (m_state.OnlineStatus == ConnectionTracker::connectedText()) {
        m_services.prompter->message(
            this, QStringLiteral("Can not clear log while connection is online\nHang up first"));
        return;
    }
    if (!m_services.prompter->confirm(
            this, QStringLiteral("Do you really want to erase all log that shows in the grid ?")))
        return;
    QString error;
    if (!m_logView.clearListed(&error))
        m_services.prompter->error(this, error);
    updateUndo();
}

void TFmain::deleteSelectedRows()
{
    QList<qint64> ids;
    for (const QModelIndex& index : DBGrid1->selectionModel()->selectedRows())
        ids << index.data(LogPageModel::IdRole).toLongLong();
    if (ids.isEmpty())
        return;
    const QList<qint64> recording = m_records.rowsBeingWritten();
    if (std::any_of(ids.begin(), ids.end(), [&](qint64 id) { return recording.contains(id); })) {
        m_services.prompter->message(
            this, QStringLiteral("Can not delete the connection that is online\nHang up first"));
        return;
    }
    const QString question =
        ids.size() == 1
            ? QStringLiteral("Do you really want to erase the selected row ?")
            : QStringLiteral("Do you really want to erase the %1 selected rows ?").arg(ids.size());
    if (!m_services.prompter->confirm(this, question))
        return;
    QString error;
    if (!m_logView.deleteRows(ids, &error))
        m_services.prompter->error(this, error);
    updateUndo();
}

void TFmain::undoClear()
{
    qint64 restored = 0;
    QString error;
    if (!m_logView.undoErase(&restored, &error))
        m_services.prompter->error(this, error);
    updateUndo();
}

void TFmain::updateUndo()
{
    m_undoClear->setEnabled(m_logView.undoableRows() > 0);
}

void TFmain::SpeedButton1Click()
{
    sortlog();
    if (!Fprintlog) {
        m_services.prompter->message(this, printerMessage());
        return;
    }
    if (m_preview) {
        // One preview at a time: bring it back to the front.
        m_preview->showNormal();
        m_preview->raise();
        m_preview->activateWindow();
        return;
    }
    prepareReport(*Fprintlog,
                  {ComboBox2->currentText(), ComboBox3->currentText(), ComboBox1->currentText()},
                  m_logView.totals(), database(), m_logView.listed(), m_services.locale);
    m_preview = openReportPreview(*Fprintlog, this,
                                  [this] { m_services.prompter->message(this, printerMessage()); });
}

void TFmain::trayRestore()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TFmain::endRecording()
{
    m_ending = true;
    Timer3->stop();
    m_tracker.finish(); // once; a poll still queued records nothing after it
}

void TFmain::terminate()
{
    endRecording();
    QCoreApplication::exit(0);
}

void TFmain::sessionEnding()
{
    // The session manager may still cancel the logout, so recording goes on as before; the
    // row is brought up to date in case the session does end.
    m_tracker.checkpoint();
}

void TFmain::applicationQuitting()
{
    endRecording();
}

void TFmain::closeEvent(QCloseEvent* event)
{
    if (!m_ending && !m_services.prompter->confirm(this, closeQuestion())) {
        event->ignore();
        return;
    }
    endRecording();
    event->accept();
    QCoreApplication::quit();
}

void TFmain::showLogProblem(const QString& problem)
{
    const QString text = problem.isEmpty()
                             ? QString()
                             : QStringLiteral("The usage log cannot be written: ") + problem;
    setFittedText(LogProblem, text);
    LogProblem->setVisible(!problem.isEmpty());
    updateTrayTip();
}

void TFmain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // Minimized: no rotation and no list to keep up to date until it is restored.
        if (isMinimized()) {
            Timer1->stop();
        } else if (isVisible()) {
            if (m_viewStale)
                showlog();
            if (!Timer1->isActive())
                startRotation();
        }
    }
    if (event->type() == QEvent::WindowStateChange && tray && isMinimized())
        QTimer::singleShot(0, this, &QWidget::hide);
}

void TFmain::buildTray()
{
    tray = new QSystemTrayIcon(programIcon(), this);
    tray->setObjectName(QStringLiteral("tray"));
    tray->setToolTip(QStringLiteral("Dialtally"));
    tray->setContextMenu(PopupMenu1);
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            trayRestore();
    });
    tray->show();
}
