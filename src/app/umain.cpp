// The main window's own part: the poll and the deferred start-up, what it shows of the
// connection, the plans and the tray, the tray's restore and the end of the program. Its
// commands are in umain_actions.cpp, its controls in umain_layout.cpp; the log, promotion,
// status and tray panels, the shared log's presence, the plans' warnings and the chart
// follower hold the rest.
#include "umain.h"

#include "configstore.h"
#include "datafolder.h"
#include "dialogs.h"
#include "placement.h"
#include "planactor.h"
#include "planpanel.h"
#include "plantext.h"
#include "planwarnings.h"
#include "sharedlogpresence.h"
#include "statuspanel.h"
#include "traypresence.h"
#include "uabout.h"
#include "uprintlog.h"
#include "utip.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>
#include <QTimer>

#include <utility>

TFmain::TFmain(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent)
    , m_services(std::move(services))
    , m_records(*m_services.database, m_state, *m_services.clock, m_services.locale)
    , m_tracker(m_state, *m_services.dialUp, m_records, *m_services.clock)
    , m_plans(m_services.database->connection(), *m_services.clock, m_services.locale)
    , m_outside(m_services.database->connection())
{
    setObjectName(QStringLiteral("Fmain"));
    buildWindow();
    buildMenus();
    addShortcuts();
    // The size, place and state the user left it in; at first its designed size. Placed on
    // show, it is made to fit the screen.
    m_kept = readMainWindowPlace(QString::fromLatin1(settingsPath));
    resize(m_kept.size.value_or(sizeHint()));
    if (m_kept.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    layout()->activate(); // the client area at its size before the window first shows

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
    connect(&m_log->view(), &LogView::pricingProblemChanged, m_status,
            &StatusPanel::showPricingProblem);
    connect(&m_records, &ConnectionRecords::written, &m_plans, &PlanWatcher::follow);
    m_shared = new SharedLogPresence(
        m_services.sharedLog, m_services.sharedLogProblem, m_records, *m_log, *m_status,
        [this] { return seen(); }, this);
    connect(m_shared, &SharedLogPresence::changed, this, &TFmain::trayUpdate);
    connect(&m_plans, &PlanWatcher::changed, this, &TFmain::showPlans);
    connect(&m_log->view(), &LogView::shown, this, [this] {
        // Listing the shared log's copy: its plans as all machines used them.
        if (m_log->listsSharedCopy())
            m_sharedStandings =
                currentStandings(logView().source(), m_services.clock->now().date());
        showPlans();
    });
    m_chart = new ChartFollower(logView(), m_services.locale, this);
    connect(m_promotion, &PromotionPanel::clicked, this, &TFmain::Label9Click);

    // Creation: the shared lists, the counters, the promotion texts.
    m_state.EntryNames.clear();
    m_state.OnlineSeconds = 0;
    m_state.PromoLoaded = 0;
    loadiklan();
    connect(&m_tracker, &ConnectionTracker::promotionReloadRequested, this, &TFmain::loadiklan);

    if (m_services.useTray) {
        m_tray = new TrayPresence(PopupMenu1, m_services.locale, this);
        connect(m_tray, &TrayPresence::restoreRequested, this, &TFmain::trayRestore);
    }
    // A plan's limit acts on this machine's connections.
    auto* actor = new PlanActor(
        [this](const QString& entry, QString& error) { return m_tracker.hangUp(entry, error); },
        m_services.locale, this);
    connect(&m_plans, &PlanWatcher::actionDue, actor, &PlanActor::act);
    new PlanWarnings(m_plans, *actor, *m_planPanel, m_tray, this); // owned by the window
    // Where the user left it, else centred on the desktop, when first shown, and all of it on
    // the screen; afterwards it stays where the user puts it.
    placeOnScreens(this, m_kept.position);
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
        minimizeOnceShown(this, [this] { return m_ending; });
    }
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
    if (seen()) // out of sight, the live line is brought up to date when it shows again
        m_status->showOnline(m_state);
}

void TFmain::Timer2Timer()
{
    if (!Timer2)
        return;
    QString error;
    if (Fconfig && !Fconfig->loadcfg(error)) {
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

// In sight, the list and the live line catch up with the writes and polls they missed and the
// promotion texts rotate; out of sight, none is kept up.
void TFmain::seenChanged()
{
    if (seen()) {
        m_log->catchUp();
        showPlans();
        m_status->showOnline(m_state);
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
    keepPlace();
    event->accept();
    QCoreApplication::quit();
}

void TFmain::keepPlace()
{
    const std::optional<WindowPlace> left = userPlace(this);
    if (!left)
        return;
    const MainWindowPlace place{left->size, left->position, left->maximized};
    if (place != m_kept && keepMainWindowPlace(QString::fromLatin1(settingsPath), place))
        m_kept = place;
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
    if (const QString shared = m_shared->trayLine(); !shared.isEmpty())
        plan += (plan.isEmpty() ? QString() : QStringLiteral("\n")) + shared;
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
