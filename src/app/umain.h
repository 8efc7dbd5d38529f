#pragma once
// The main window: owns the probe, the log database, the shared state, the poll and the
// deferred start-up, and is made of panels that own their controls and state: the log panel
// (grid, filter, totals, clearing), the promotion panel, the status lines and the tray
// presence, and of the units that wire the shared log, route a plan's warning and keep the
// chart window following the filter. The designed handler names stay here as one-line
// forwards, so that they lead to the code; the toolbar, menus, links, help, report command
// and ending are its own.

#include "chartfollower.h"
#include "clock.h"
#include "configstore.h"
#include "connectionrecords.h"
#include "dialup.h"
#include "helpwindow.h"
#include "logdatabase.h"
#include "logpanel.h"
#include "outsidechanges.h"
#include "planwatch.h"
#include "promotionpanel.h"
#include "sharedstate.h"
#include "tracker.h"
#include "uconfig.h"

#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QSize>

#include <memory>
#include <optional>

class Prompter;
class QMenu;
class QPrintPreviewDialog;
class QTimer;
class StatusPanel;
class TFabout;
class TFprintlog;
class TFtip;
class TrayPresence;
class HelpWindow;
class PlanPanel;
class SharedLogPresence;
class SharedLogSync;

struct MainWindowServices {
    std::unique_ptr<TDialUp> dialUp;
    std::unique_ptr<LogDatabase> database;
    const Clock* clock = nullptr;
    Prompter* prompter = nullptr;
    QLocale locale = QLocale::system();
    int pollIntervalMs = 1000;
    bool useTray = true; // false: the desktop has no notification area
    // The shared log the rows are also sent to; none: the machine's log alone.
    SharedLogSync* sharedLog = nullptr;
    // Its copy on this machine, which lists the other machines' rows, and how they are erased
    // from the server (what is erased, or why not, comes back through sharedRowsErased).
    std::unique_ptr<LogDatabase> sharedCopy;
    std::function<void(const QList<qint64>&)> eraseShared;
    QString sharedLogProblem; // why the shared log named in the settings is not used
};

class TFmain : public QMainWindow, public ConfigHost {
    Q_OBJECT
public:
    explicit TFmain(MainWindowServices services, QWidget* parent = nullptr);
    ~TFmain() override;

    // The other windows, created after this one.
    void setForms(TFabout* about, TFtip* tip, TFconfig* config, TFprintlog* printlog);
    // Starts the poll; without a notification area the window shows minimized.
    void start();
    // Starts the deferred start-up, once the other windows exist.
    void scheduleStartup();
    // True once the program was asked to end.
    bool ending() const { return m_ending; }
    // Why the usage log cannot be written now; empty while it can.
    QString logProblem() const { return m_records.problem(); }

    SharedState& state() { return m_state; }
    QSqlDatabase database() const override { return m_services.database->connection(); }
    QStringList refreshEntryNames() override;

    // Timer ticks.
    void Timer3Timer();
    void Timer2Timer();
    void Timer1Timer() { m_promotion->Timer1Timer(); }

    // Shows the window from the tray: visible, normal size, in front.
    void trayRestore();
    // The system asks the program to end: last rewrite without asking, then exit 0.
    void terminate();
    // The desktop session may end: the row is brought up to date, recording goes on.
    void sessionEnding();
    // The program is quitting, however it was asked to: the last rewrite, once.
    void applicationQuitting();

    // "Sort log": the filter lists' choices become the listed rows.
    void SpeedButton5Click() { m_log->SpeedButton5Click(); }
    // "Clear log": erases the listed rows, never while a connection is online.
    void SpeedButton2Click() { m_log->clearLog(); }
    // "Report": a preview of the listed rows and their totals.
    void SpeedButton1Click();
    // Entering the entry filter refills it with the entries found in the log.
    void ComboBox1Enter() { m_log->ComboBox1Enter(); }
    // Entering the year filter adds the years that began since it was filled (a program
    // running over New Year).
    void ComboBox3Enter() { m_log->ComboBox3Enter(); }

    // Opens a web address in the desktop's HTML browser.
    void OpenURL(const QString& url);
    void SpeedButton6Click();  // "Home"
    void gotohomepage1Click(); // "another product from Vendrel"
    void Label9Click();        // the promotion panel
    void onlinehelp1Click();   // "online help"
    void help1Click();         // "help": the help file
    void about2Click();        // "about"
    // The usage chart of what is listed, in its window; it follows the filter while open.
    void openChart() { m_chart->open(); }
    ChartWindow* chartWindow() const { return m_chart->window(); }
    void tipoftheday1Click(); // "tip of the day"

    // Switches the rotation off and reloads the promotion texts.
    void loadiklan() { m_promotion->loadiklan(seen()); }

    HelpWindow* helpWindow() const { return m_help; }

    // "Config" and the "configuration" menu: the configuration dialog, modally.
    void SpeedButton4Click();

    // Builds the filter from the lists; the next showlog uses it.
    void sortlog() override { m_log->sortlog(); }
    // Requeries the grid and the totals.
    // After the dialog changed a price or a plan: the listing and the plans' periods anew.
    void showlog() override
    {
        m_log->showlog();
        m_plans.reload();
    }

    LogView& logView() { return m_log->view(); }
    LogPanel& logPanel() { return *m_log; }

    static QString closeQuestion();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildWindow();
    // Returns its last button, which the tab order leaves for the log panel.
    QWidget* buildToolbar(QWidget* client);
    void buildMenus();
    void endRecording();
    // Whether the window is seen: shown and not minimized.
    bool seen() const;
    // The window came into sight, or went out of it.
    void seenChanged();
    // Minimizes the window as soon as the window manager shows it (looks: tries left).
    // Notes the window's size in the settings where the user changed it.
    void keepPlace();
    void showLogProblem(const QString& problem);
    void addShortcuts();
    // The plans' periods in the filter's box, for the entry listed.
    void showPlans();
    void trayUpdate();

    MainWindowServices m_services;
    SharedState m_state;
    ConnectionRecords m_records;
    ConnectionTracker m_tracker;
    PlanWatcher m_plans;
    OutsideChanges m_outside; // plans and prices set by another copy (--plan) meanwhile
    // The plans of the shared log's copy where it is listed: every machine's use of them,
    // read again each time the copy is listed.
    std::vector<PlanStanding> m_sharedStandings;
    bool m_ending = false;
    MainWindowPlace m_kept; // as the settings hold it

    LogPanel* m_log = nullptr;
    PromotionPanel* m_promotion = nullptr;
    StatusPanel* m_status = nullptr;
    TrayPresence* m_tray = nullptr; // none without a notification area
    PlanPanel* m_planPanel = nullptr;
    SharedLogPresence* m_shared = nullptr;
    ChartFollower* m_chart = nullptr;

    QPointer<TFabout> Fabout;
    QPointer<TFtip> Ftip;
    QPointer<TFconfig> Fconfig;
    QPointer<TFprintlog> Fprintlog;

    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;

    QPointer<QPrintPreviewDialog> m_preview;
    QPointer<HelpWindow> m_help;
    QMenu* PopupMenu1 = nullptr;
};
