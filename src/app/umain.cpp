// The main window's own part: the poll and the deferred start-up, the toolbar's and menus'
// handlers (configuration, report, links, help, about, tip), the tray's restore and the end
// of the program. The log, promotion, status and tray panels hold the rest.
#include "umain.h"

#include "artwork.h"
#include "chartwindow.h"
#include "configstore.h"
#include "datafolder.h"
#include "dialogs.h"
#include "entrycombobox.h"
#include "helpwindow.h"
#include "links.h"
#include "loggrid.h"
#include "logpagemodel.h"
#include "notifications.h"
#include "placement.h"
#include "planpanel.h"
#include "plantext.h"
#include "promotion.h"
#include "reportcommand.h"
#include "reportoutput.h"
#include "sharedsync.h"
#include "shell.h"
#include "statuspanel.h"
#include "textfit.h"
#include "traffic.h"
#include "traypresence.h"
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
    , m_plans(m_services.database->connection(), *m_services.clock, m_services.locale)
    , m_outside(m_services.database->connection())
{
    setObjectName(QStringLiteral("Fmain"));
    buildWindow();
    buildMenus();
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

    connect(&m_tracker, &ConnectionTracker::onlineEntryShown, m_status,
            &StatusPanel::showOnlineEntry);
    connect(&m_records, &ConnectionRecords::written, this,
            [this](const LogWrite& write) { m_log->follow(write, seen()); });
    connect(&m_records, &ConnectionRecords::problemChanged, this, &TFmain::showLogProblem);
    connect(&m_records, &ConnectionRecords::written, &m_plans, &PlanWatcher::follow);
    if (SharedLogSync* shared = m_services.sharedLog) {
        connect(&m_records, &ConnectionRecords::written, shared,
                [shared](const LogWrite& write) { shared->rowWritten(write.id); });
        connect(shared, &SharedLogSync::mirrorUpdated, this,
                [this] { m_log->sharedCopyUpdated(seen()); });
        connect(shared, &SharedLogSync::erased, m_log,
                [this](qint64, const QString& problem) { m_log->sharedRowsErased(problem); });
        connect(shared, &SharedLogSync::changed, this, [this, shared] {
            m_status->showSharedLog(shared->statusText(), shared->problem());
            trayUpdate();
        });
        m_status->showSharedLog(shared->statusText(), shared->problem());
    } else if (!m_services.sharedLogProblem.isEmpty()) {
        m_status->showSharedLog(QStringLiteral("shared log not used: wrong setting"),
                                m_services.sharedLogProblem);
    }
    connect(&m_plans, &PlanWatcher::changed, this, &TFmain::showPlans);
    connect(&m_log->view(), &LogView::shown, this, [this] {
        // Listing the shared log's copy: its plans as all machines used them.
        if (m_log->listsSharedCopy())
            m_sharedStandings =
                currentStandings(logView().source(), m_services.clock->now().date());
        showPlans();
        if (m_chart && m_chart->isVisible()) // the chart follows the filter and the writes
            refreshChart();
    });
    m_notifications = new DesktopNotifications(this);
    connect(&m_plans, &PlanWatcher::warning, this,
            [this](const QString&, int, const QString& text) { warnOfPlan(text); });
    connect(m_notifications, &DesktopNotifications::undelivered, this,
            [this](const QString& title, const QString& text) {
                if (m_tray && QSystemTrayIcon::supportsMessages())
                    m_tray->showMessage(title, text);
                else
                    m_planPanel->showWarning(text);
            });
    connect(m_promotion, &PromotionPanel::clicked, this, &TFmain::Label9Click);

    // Creation: the shared lists, the counters, the promotion texts.
    m_state.EntryNames.clear();
    m_state.OnlineSeconds = 0;
    m_state.PromoLoaded = 0;
    loadiklan();
    connect(&m_tracker, &ConnectionTracker::promotionReloadRequested, this, &TFmain::loadiklan);

    if (m_services.useTray) {
        m_tray = new TrayPresence(PopupMenu1, this);
        connect(m_tray, &TrayPresence::restoreRequested, this, &TFmain::trayRestore);
    }
    // Centred on the desktop when first shown; afterwards it stays where the user put it.
    new WindowPlacer(this, [this](const QMargins& frame) {
        return centredClientRect(size(), frame, screen()->availableGeometry());
    });
}

TFmain::~TFmain()
{
    // The log panel reads the log through its connection: it goes before the log does (the
    // window's children would otherwise outlive its members).
    delete m_log;
}

void TFmain::setForms(TFabout* about, TFtip* tip, TFconfig* config, TFprintlog* printlog)
{
    Fabout = about;
    Ftip = tip;
    Fconfig = config;
    Fprintlog = printlog;
}

void TFmain::start()
{
    m_plans.reload(); // and a per cent already reached is said now
    Timer3->start();
    // Without a notification area the program would be unreachable while hidden: it starts
    // minimized instead. A window manager takes a window shown minimized before it was ever
    // mapped as a normal one, so the window is shown first and minimized once it is there.
    if (!m_tray) {
        show();
        minimizeOnceShown(1000); // up to 20 s: a loaded machine maps windows slowly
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
    if (m_outside.pricesOrPlansChanged())
        showlog(); // their totals, costs and plans as they are now
    m_plans.observe(m_state);
    trayUpdate();
    m_status->showOnline(m_state);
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
        {QKeySequence(Qt::ALT | Qt::Key_T), [this] { openChart(); }},
    };
    for (const auto& [key, action] : keys)
        connect(new QShortcut(key, this), &QShortcut::activated, this, action);
}

void TFmain::Timer2Timer()
{
    if (!Timer2)
        return;
    QString error;
    if (Fconfig && !Fconfig->loadcfg(&error)) {
        m_services.prompter->error(this, error);
    } else {
        m_log->listThisMonth();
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

bool TFmain::seen() const
{
    return isVisible() && !isMinimized();
}

// In sight, the list catches up with the writes it missed and the promotion texts rotate;
// out of sight, neither is kept up.
void TFmain::seenChanged()
{
    if (seen()) {
        m_log->catchUp();
        showPlans();
    }
    m_promotion->setSeen(seen());
}

void TFmain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    seenChanged();
}

void TFmain::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    m_promotion->setSeen(false);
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
    // From the log listed: this machine's, or the shared log's copy.
    prepareReport(*Fprintlog, m_log->heading(), logView().totals(), logView().source(),
                  logView().listed(), m_services.locale);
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
    m_status->showLogProblem(problem);
    trayUpdate();
}

void TFmain::trayUpdate()
{
    if (!m_tray)
        return;
    // While online, how much of its plan the connection's entry has used.
    QString plan;
    if (m_state.Recording == 1)
        if (const PlanStanding* s = m_plans.standing(m_state.OnlineEntry);
            s && s->plan.hasAllowance())
            plan = standingHeadline(*s, m_services.locale);
    if (m_services.sharedLog && !m_services.sharedLog->statusText().isEmpty())
        plan += (plan.isEmpty() ? QString() : QStringLiteral("\n")) +
                m_services.sharedLog->statusText();
    m_tray->update(m_state, m_records.problem(), plan);
}

void TFmain::showPlans()
{
    if (!seen()) // else when it comes into sight
        return;
    const bool shared = m_log->listsSharedCopy();
    m_planPanel->show(shared ? m_sharedStandings : m_plans.standings(),
                      m_log->view().FilterAliased().entry);
}

void TFmain::openChart()
{
    if (!m_chart) {
        m_chart = new ChartWindow(m_services.locale, this);
        m_chart->setAttribute(Qt::WA_DeleteOnClose);
    }
    refreshChart();
    m_chart->show();
    m_chart->raise();
    m_chart->activateWindow();
}

void TFmain::refreshChart()
{
    if (const std::optional<UsageChart> chart =
            queryUsageChart(logView().source(), logView().FilterAliased(), m_services.locale))
        m_chart->showChart(*chart);
}

void TFmain::warnOfPlan(const QString& text)
{
    m_notifications->notify(QStringLiteral("Dialtally"), text);
}

void TFmain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    seenChanged();
    // Minimized with a notification area: the window goes to the tray.
    if (m_tray && isMinimized())
        QTimer::singleShot(0, this, &QWidget::hide);
}
