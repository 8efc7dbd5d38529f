// The main window's controls: a 519 x 544 client area laid out as designed (larger, the grid
// takes the room; smaller, it scrolls), the toolbar, the panels in their places, the menus and the
// keys.
#include "umain.h"

#include "artwork.h"
#include "formstyle.h"
#include "growinglayout.h"
#include "links.h"
#include "planpanel.h"
#include "statuspanel.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTableView>
#include <QToolButton>

#include <functional>
#include <utility>

namespace {

const QColor windowColour(198, 215, 255);

// A toolbar button with its caption label beneath it.
QToolButton* addToolButton(QWidget* parent, const QString& name, const QString& labelName,
                           const QString& caption, int x, const QIcon& icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    button->setGeometry(x, 2, 41, 41);
    button->setToolTip(caption);
    auto* label = new QLabel(caption, parent);
    label->setObjectName(labelName);
    label->setAlignment(Qt::AlignHCenter);
    label->setGeometry(x - 8, 44, 57, 14);
    return button;
}

} // namespace

void TFmain::buildWindow()
{
    setWindowTitle(QStringLiteral("Dialtally"));
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(formFont());
    fillBackground(this, windowColour);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    const QSize designed(519, 544);
    client->resize(designed);

    QWidget* lastTool = buildToolbar(client);
    m_promotion = new PromotionPanel(client, this);
    LogPanel::Context log;
    log.db = m_services.database->connection();
    log.locale = m_services.locale;
    log.clock = m_services.clock;
    log.prompter = m_services.prompter;
    log.dialogParent = this;
    log.online = [this] { return m_state.OnlineStatus == ConnectionTracker::connectedText(); };
    log.rowsBeingWritten = [this] { return m_records.rowsBeingWritten(); };
    if (m_services.sharedCopy) {
        log.sharedCopy = m_services.sharedCopy->connection();
        log.eraseShared = m_services.eraseShared;
    }
    m_log = new LogPanel(client, std::move(log), this);
    m_status = new StatusPanel(
        client, [this] { return m_tracker.shownRate(); }, m_services.locale, this);
    if (m_services.sharedCopy) // the machine list sits beside "Sort log"
        m_status->narrowLiveLine(250);
    m_planPanel = new PlanPanel(m_log->filterBox(), m_services.locale, this);
    // Larger than designed, the grid takes the room (every column in sight); the summary, the
    // filter and the live line keep to the bottom edge, the filter's side to the right one.
    new GrowingLayout(client, designed, m_log->grid(), 258);
    // Smaller than designed (a small screen, a large scale), it scrolls.
    setCentralWidget(new DesignedArea(client, this));

    // Tab goes as the eye reads: the toolbar, then the log panel.
    setTabOrder(lastTool, m_log->firstControl());
}

QWidget* TFmain::buildToolbar(QWidget* client)
{
    auto* Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 519, 60);
    Panel1->setToolTip(QStringLiteral("Click to see more info from Vendrel"));
    struct Tool {
        const char* button;
        const char* label;
        const char* caption;
        int x;
        Glyph glyph;
        std::function<void()> click;
    };
    const Tool tools[] = {
        {"SpeedButton4", "Label1", "Config", 12, Glyph::Config, [this] { SpeedButton4Click(); }},
        {"SpeedButton2", "Label2", "Clear log", 62, Glyph::ClearLog,
         [this] { SpeedButton2Click(); }},
        {"SpeedButton1", "Label3", "Report", 112, Glyph::Report, [this] { SpeedButton1Click(); }},
        {"SpeedButton3", "Label4", "Exit", 162, Glyph::Exit, [this] { close(); }},
        {"SpeedButton6", "Label11", "Home", 212, Glyph::Home, [this] { SpeedButton6Click(); }},
        {"ChartButton", "ChartLabel", "Chart", 262, Glyph::Chart, [this] { openChart(); }}};
    QWidget* previous = nullptr;
    for (const Tool& tool : tools) {
        QToolButton* button =
            addToolButton(Panel1, QString::fromLatin1(tool.button), QString::fromLatin1(tool.label),
                          QString::fromLatin1(tool.caption), tool.x, toolGlyph(tool.glyph));
        connect(button, &QToolButton::clicked, this, tool.click);
        if (previous) // left to right
            setTabOrder(previous, button);
        previous = button;
    }

    auto* Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(bannerPixmap());
    Image1->setGeometry(326, 2, 183, 40);
    QLabel* Label5 = addLabel(Panel1, QStringLiteral("Label5"), links::siteBase(), 326, 44);
    QFont underlined = font();
    underlined.setUnderline(true);
    Label5->setFont(underlined);
    Label5->setStyleSheet(QStringLiteral("color: navy"));
    Label5->setCursor(Qt::ArrowCursor);
    return previous;
}

void TFmain::buildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("file"));
    file->addAction(QStringLiteral("exit"), this, &QWidget::close)
        ->setObjectName(QStringLiteral("exit1"));
    QMenu* view = bar->addMenu(QStringLiteral("view"));
    view->addAction(QStringLiteral("configuration"), this, &TFmain::SpeedButton4Click)
        ->setObjectName(QStringLiteral("configuration1"));
    QMenu* about = bar->addMenu(QStringLiteral("about"));
    about->addAction(QStringLiteral("help"), this, &TFmain::help1Click)
        ->setObjectName(QStringLiteral("help1"));
    about->addAction(QStringLiteral("online help"), this, &TFmain::onlinehelp1Click)
        ->setObjectName(QStringLiteral("onlinehelp1"));
    about->addAction(QStringLiteral("tip of the day"), this, &TFmain::tipoftheday1Click)
        ->setObjectName(QStringLiteral("tipoftheday1"));
    about->addAction(QStringLiteral("about"), this, &TFmain::about2Click)
        ->setObjectName(QStringLiteral("about2"));
    about
        ->addAction(QStringLiteral("another product from Vendrel"), this,
                    &TFmain::gotohomepage1Click)
        ->setObjectName(QStringLiteral("gotohomepage1"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(QStringLiteral("restore"), this, &TFmain::trayRestore);
    PopupMenu1->addAction(QStringLiteral("exit"), this, &QWidget::close);
    // It opens the maker's home page, as the toolbar's site link does (it once did nothing).
    PopupMenu1->addAction(QStringLiteral("go to homepage"), this, &TFmain::SpeedButton6Click)
        ->setObjectName(QStringLiteral("trayHomepage"));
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
