/*
 * Builds the log panel's controls on a client widget and ties them to a LogView, whose model the
 * grid shows. The filter lists' choices reach the view through sortlog, and showlog requeries it.
 * The view's shown signal fills the totals labels. With a shared log copy in the context, the
 * machine list switches the view's source between the own database and that copy. Erases of the
 * copy's rows are then handed to eraseShared instead of the view. A write that arrives while the
 * list is unseen only sets m_stale, and catchUp or sharedCopyUpdated requeries later.
 */
#include "logpanel.h"

#include "clock.h"
#include "dialogs.h"
#include "entrycombobox.h"
#include "formstyle.h"
#include "loggrid.h"
#include "logpagemodel.h"
#include "plan.h"
#include "sharedmirror.h"
#include "textfit.h"

#include <QAction>
#include <QDate>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

namespace {
// Background of the grid's cells.
const QColor gridColour(244, 247, 247);
} // namespace

LogPanel::LogPanel(QWidget* client, Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_view(m_context.db, m_context.locale)
{
    build(client);
    // The grid menu and the machine list both need DBGrid1 and SpeedButton5 from build, so they
    // follow it.
    buildGridMenu();
    // Without a valid shared copy, Machines stays null; sortlog checks it before use.
    if (m_context.sharedCopy.isValid())
        buildMachineList(client);
    // The grid forgets its columns' widths whenever its rows are listed afresh.
    connect(m_view.model(), &QAbstractItemModel::modelReset, this,
            [this] { applyLogGridColumns(m_view.model(), DBGrid1); });
    // After each listing the view hands over the totals as text; the traffic label also gets its
    // detail as a tooltip.
    connect(&m_view, &LogView::shown, this, [this](const LogTotalsText& totals) {
        Label28->setText(totals.count);
        Label32->setText(totals.time);
        Label33->setText(totals.cost);
        TrafficTotal->setText(totals.traffic);
        TrafficTotal->setToolTip(totals.trafficDetail);
    });
    // Each of these lists is refilled or extended when the focus enters it from another control.
    connect(ComboBox1, &EntryComboBox::entered, this, &LogPanel::ComboBox1Enter);
    connect(ComboBox3, &EntryComboBox::entered, this, &LogPanel::ComboBox3Enter);
}

void LogPanel::build(QWidget* client)
{
    DBGrid1 = new QTableView(client);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(5, 164, 509, 228);
    QPalette grid = DBGrid1->palette();
    grid.setColor(QPalette::Base, gridColour);
    DBGrid1->setPalette(grid);
    setupLogGrid(DBGrid1);
    // The model is set after setupLogGrid, so the delegate and sort settings apply from the first
    // listing.
    DBGrid1->setModel(m_view.model());

    QLabel* Label10 = addLabel(client, QStringLiteral("Label10"),
                               QStringLiteral("* duration is counted in minute basis"), 5, 396);
    Label10->setStyleSheet(QStringLiteral("color: teal"));

    // The totals of the summary.
    addLabel(client, QStringLiteral("Label26"), QStringLiteral("Connection count :"), 8, 450);
    Label28 = addLabel(client, QStringLiteral("Label28"), QStringLiteral("0"), 120, 450);
    addLabel(client, QStringLiteral("Label30"), QStringLiteral("Total time   :"), 8, 466);
    Label32 = addLabel(client, QStringLiteral("Label32"), QStringLiteral("0"), 120, 466);
    addLabel(client, QStringLiteral("Label31"), QStringLiteral("Total cost   :"), 8, 482);
    Label33 = addLabel(client, QStringLiteral("Label33"), QStringLiteral("0"), 120, 482);
    addLabel(client, QStringLiteral("TrafficLabel"), QStringLiteral("Total traffic :"), 8, 498);
    TrafficTotal = addLabel(client, QStringLiteral("TrafficTotal"), QStringLiteral("0"), 120, 498);
    // 120 plus 134 ends at 254, just left of the filter box at 258.
    for (QLabel* value : {Label28, Label32, Label33, TrafficTotal})
        value->setFixedWidth(134); // short of the display filter

    // Display filter.
    GroupBox1 = new QGroupBox(QStringLiteral(" Display filter "), client);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(258, 412, 256, 96);
    addLabel(GroupBox1, QStringLiteral("Label12"), QStringLiteral("dial up entry"), 8, 22);
    addLabel(GroupBox1, QStringLiteral("Label13"), QStringLiteral("month"), 128, 22);
    addLabel(GroupBox1, QStringLiteral("Label14"), QStringLiteral("year"), 196, 22);
    ComboBox1 = addList<EntryComboBox>(GroupBox1, QStringLiteral("ComboBox1"), {}, 8, 40, 114);
    // "All" at index 0 puts each month at the index of its number, which listThisMonth relies on.
    // The day ranges follow the months, from firstRangeIndex on.
    QStringList months{QStringLiteral("All")};
    const QLocale english(QLocale::English);
    for (int m = 1; m <= 12; ++m)
        months << english.standaloneMonthName(m, QLocale::LongFormat);
    months << dayRangeNames(); // Today, This week, ...: the year does not apply to them
    ComboBox2 = addList(GroupBox1, QStringLiteral("ComboBox2"), months, 128, 40, 64);
    ComboBox3 = addList<EntryComboBox>(GroupBox1, QStringLiteral("ComboBox3"),
                                       {QStringLiteral("All")}, 196, 40, 52);
    // Fills the years once now, so the list already reaches this year before the first listing.
    ComboBox3Enter();
    fitComboTexts(ComboBox2);
    // The year list is disabled for a range of days, since a range counts back from today.
    connect(ComboBox2, &QComboBox::currentIndexChanged, this,
            [this](int index) { ComboBox3->setEnabled(index < firstRangeIndex); });

    QToolButton* sort = addButton(client, QStringLiteral("SpeedButton5"),
                                  QStringLiteral("Sort log"), {434, 514, 80, 24}, false);
    connect(sort, &QToolButton::clicked, this, &LogPanel::SpeedButton5Click);
    SpeedButton5 = sort;

    // Tab goes as the eye reads: the grid, the filter, then "Sort log".
    QWidget* order[] = {DBGrid1, ComboBox1, ComboBox2, ComboBox3, SpeedButton5};
    // Links each control to the next one, in the array's order.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void LogPanel::buildMachineList(QWidget* client)
{
    // Beside "Sort log", as its other choices: this machine's log, one machine of the shared
    // log, or all of them.
    QLabel* label =
        addLabel(client, QStringLiteral("MachineLabel"), QStringLiteral("machine"), 262, 518);
    // "This machine" is always index 0 and "All" always last; sortlog reads index 0 as the own
    // log.
    Machines = addList<EntryComboBox>(client, QStringLiteral("Machines"),
                                      {QStringLiteral("This machine"), QStringLiteral("All")}, 310,
                                      514, 118);
    label->setBuddy(Machines);
    connect(Machines, &EntryComboBox::entered, this, &LogPanel::machinesEnter);
    // Puts the machine list between the year list and "Sort log" in the tab chain.
    QWidget::setTabOrder(ComboBox3, Machines);
    QWidget::setTabOrder(Machines, SpeedButton5);
}

void LogPanel::machinesEnter()
{
    const QString chosen = Machines->currentText();
    Machines->clear();
    Machines->addItem(QStringLiteral("This machine"));
    Machines->addItems(mirroredMachines(m_context.sharedCopy));
    Machines->addItem(QStringLiteral("All"));
    // A choice no longer among the items, such as a machine gone from the copy, gives -1, which
    // falls back to "This machine".
    Machines->setCurrentIndex(
        std::max(0, Machines->findText(chosen, Qt::MatchFixedString | Qt::MatchCaseSensitive)));
    fitComboTexts(Machines);
}

bool LogPanel::listsSharedCopy() const
{
    // The view's source is the copy only when sortlog set it so; connection names tell the two
    // apart.
    return m_context.sharedCopy.isValid() &&
           m_view.source().connectionName() == m_context.sharedCopy.connectionName();
}

void LogPanel::sharedCopyUpdated(bool seen)
{
    if (!listsSharedCopy())
        return;
    // Only a listing of the copy reacts: at once when seen, else on the next catchUp.
    if (seen)
        showlog();
    else
        m_stale = true;
}

bool LogPanel::erasesOnServer(const QList<qint64>& ids)
{
    // False means the caller erases from the own log. True, even for an empty list, means the
    // caller must not touch the copy locally.
    if (!listsSharedCopy())
        return false;
    if (!ids.isEmpty() && m_context.eraseShared)
        m_context.eraseShared(ids);
    return true;
}

void LogPanel::sharedRowsErased(const QString& problem)
{
    // An empty problem means the erase succeeded; only a failure is shown.
    if (!problem.isEmpty())
        m_context.prompter->error(m_context.dialogParent,
                                  problem + QStringLiteral("\nNothing was erased."));
}

void LogPanel::buildGridMenu()
{
    // Right-click on the grid, or the keys: Delete erases the selected rows, Ctrl+Z puts back
    // what the last erase took.
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* deleteRows = new QAction(QStringLiteral("Delete"), DBGrid1);
    deleteRows->setObjectName(QStringLiteral("deleteRows"));
    // Delete works only while the grid has the focus. Undo works anywhere in the window and starts
    // disabled until updateUndo finds an erase to undo.
    deleteRows->setShortcut(QKeySequence::Delete);
    deleteRows->setShortcutContext(Qt::WidgetShortcut);
    connect(deleteRows, &QAction::triggered, this, &LogPanel::deleteSelectedRows);
    m_undoClear = new QAction(QStringLiteral("Undo clear"), DBGrid1);
    m_undoClear->setObjectName(QStringLiteral("undoClear"));
    m_undoClear->setShortcut(QKeySequence::Undo);
    m_undoClear->setShortcutContext(Qt::WindowShortcut);
    m_undoClear->setEnabled(false);
    connect(m_undoClear, &QAction::triggered, this, &LogPanel::undoClear);
    DBGrid1->addActions({deleteRows, m_undoClear});
}

QWidget* LogPanel::firstControl() const
{
    return DBGrid1;
}

QWidget* LogPanel::lastControl() const
{
    return SpeedButton5;
}

ReportHeading LogPanel::heading() const
{
    // Machines is only read when a shared copy is listed, and that implies it was built.
    const QString machine = listsSharedCopy() ? Machines->currentText() : QString();
    const LogFilter& filter = m_view.listed().filter;
    // When the two ends fall in different years, the years are joined by a dash, as in
    // "2025–2026"; a single day shows one date.
    if (filter.isRange()) {
        // The days listed: "7 Dec – 13 Dec", "2026".
        const QLocale english(QLocale::English);
        const auto day = [&english](QDate d) {
            return english.toString(d, QStringLiteral("d MMM"));
        };
        const QString years =
            filter.from.year() == filter.to.year()
                ? QString::number(filter.to.year())
                : QStringLiteral("%1\u2013%2").arg(filter.from.year()).arg(filter.to.year());
        const QString days = filter.from == filter.to
                                 ? day(filter.from)
                                 : day(filter.from) + QStringLiteral(" \u2013 ") + day(filter.to);
        return {days, years, ComboBox1->currentText(), machine};
    }
    // Otherwise the heading is the month and year lists' own texts.
    return {ComboBox2->currentText(), ComboBox3->currentText(), ComboBox1->currentText(), machine};
}

void LogPanel::sortlog()
{
    if (Machines) {
        // Index -1 (nothing chosen) also counts as the own log. "All" lists the copy with no
        // machine filter.
        const bool own = Machines->currentIndex() <= 0;
        const bool all = Machines->currentText() == QLatin1String("All");
        // The source is set first, so the plan below is read from the log actually listed.
        m_view.setSource(own ? m_context.db : m_context.sharedCopy);
        m_view.setMachine(own || all ? QString() : Machines->currentText());
        // Undo availability follows the view's new source.
        updateUndo();
    }
    // A range of days counts back from today; "This billing period" follows the listed
    // entry's plan (the calendar month for All, or an entry without one).
    const QString entry = ComboBox1->currentText();
    std::optional<Plan> plan;
    // A plan is only read for a range with one named entry. A billing day of 1 gives the calendar
    // month.
    if (ComboBox2->currentIndex() >= firstRangeIndex && !entry.isEmpty() &&
        entry != QLatin1String("All"))
        plan = readPlan(m_view.source(), entry);
    m_view.sortlog({entry, ComboBox2->currentIndex(), ComboBox2->currentText(),
                    ComboBox3->currentIndex(), ComboBox3->currentText()},
                   m_context.clock->now().date(), plan ? plan->billingDay : 1);
}

void LogPanel::showlog()
{
    // Cleared before the requery, so writes arriving during it mark the list stale again.
    m_stale = false;
    m_view.showlog();
}

void LogPanel::SpeedButton5Click()
{
    sortlog();
    showlog();
}

void LogPanel::listThisMonth()
{
    ComboBox1Enter();
    ComboBox1->setCurrentIndex(0);
    const QDate today = m_context.clock->now().date();
    // The month's number is its index; a year 2000+n sits at index n in the year list.
    ComboBox2->setCurrentIndex(today.month());
    ComboBox3->setCurrentIndex(today.year() % 100);
    sortlog();
    showlog();
    updateUndo(); // an erase before the last exit can still be undone
}

// Nobody sees the list while the window is hidden or minimized: it is brought up to date when
// the window shows again. While shown, it follows the write without a requery.
void LogPanel::follow(const LogWrite& write, bool seen)
{
    // Local writes do not change the copy, so a listing of it ignores them.
    if (listsSharedCopy()) // the write reaches the copy through the server
        return;
    // Once stale, later writes are skipped too, because a full requery will cover them.
    if (m_stale || !seen) {
        m_stale = true;
        return;
    }
    // Seen and current: the view applies the write to its rows directly.
    m_view.applyWrite(write);
}

void LogPanel::catchUp()
{
    if (m_stale)
        showlog();
}

void LogPanel::ComboBox1Enter()
{
    // The choice on show stays chosen while the log still has it.
    const QString chosen = ComboBox1->currentText();
    ComboBox1->clear();
    ComboBox1->addItem(QStringLiteral("All"));
    ComboBox1->addItems(loggedEntries(m_context.db));
    // An entry gone from the log gives index -1, an empty choice; an empty choice before the
    // refill stays empty.
    if (!chosen.isEmpty())
        ComboBox1->setCurrentIndex(
            ComboBox1->findText(chosen, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    else
        ComboBox1->setCurrentIndex(-1);
    fitComboTexts(ComboBox1);
}

void LogPanel::ComboBox3Enter()
{
    // "All", then 2001 up to this year: the index stays the year minus 2000.
    const int thisYear = m_context.clock->now().date().year();
    // Only appends years, so existing indexes keep their years. With count 1 (only "All") it
    // starts at 2001; with count 26 it starts at 2026.
    for (int year = 2000 + ComboBox3->count(); year <= thisYear; ++year)
        ComboBox3->addItem(QString::number(year));
    fitComboTexts(ComboBox3);
}

void LogPanel::clearLog()
{
    Prompter* prompter = m_context.prompter;
    // The online check comes before the question, and only a confirmed clear reaches the server or
    // the view.
    if (m_context.online()) {
        prompter->message(
            m_context.dialogParent,
            QStringLiteral("Can not clear log while connection is online\nHang up first"));
        return;
    }
    if (!prompter->confirm(
            m_context.dialogParent,
            QStringLiteral("Do you really want to erase all log that shows in the grid ?")))
        return;
    // The copy's rows go to the server, and the local clear and undo update are skipped.
    if (erasesOnServer(m_view.listedIds()))
        return;
    QString error;
    if (!m_view.clearListed(error))
        prompter->error(m_context.dialogParent, error);
    updateUndo();
}

void LogPanel::deleteSelectedRows()
{
    QList<qint64> ids;
    // Each selected row contributes its database id.
    for (const QModelIndex& index : DBGrid1->selectionModel()->selectedRows())
        ids << index.data(LogPageModel::IdRole).toLongLong();
    if (ids.isEmpty())
        return;
    Prompter* prompter = m_context.prompter;
    // Rows being recorded exist only in the own log, so a listing of the copy checks against none.
    const QList<qint64> recording =
        listsSharedCopy() ? QList<qint64>() : m_context.rowsBeingWritten();
    // If any selected row is still being recorded, the whole delete is refused.
    if (std::any_of(ids.begin(), ids.end(), [&](qint64 id) { return recording.contains(id); })) {
        prompter->message(
            m_context.dialogParent,
            QStringLiteral("Can not delete the connection that is online\nHang up first"));
        return;
    }
    const QString question =
        ids.size() == 1
            ? QStringLiteral("Do you really want to erase the selected row ?")
            : QStringLiteral("Do you really want to erase the %1 selected rows ?").arg(ids.size());
    // A declined question stops here; a confirmed delete of the copy's rows ends once they are
    // handed to the server.
    if (!prompter->confirm(m_context.dialogParent, question) || erasesOnServer(ids))
        return;
    QString error;
    if (!m_view.deleteRows(ids, error))
        prompter->error(m_context.dialogParent, error);
    updateUndo();
}

void LogPanel::undoClear()
{
    if (listsSharedCopy()) // what is erased from the shared log is not kept
        return;
    qint64 restored = 0;
    QString error;
    // The view reports failure through error; the undo action is updated either way.
    if (!m_view.undoErase(&restored, error))
        m_context.prompter->error(m_context.dialogParent, error);
    updateUndo();
}

void LogPanel::updateUndo()
{
    // Called after every erase, undo and source change, so the action reflects the view's current
    // state.
    m_undoClear->setEnabled(m_view.canUndo());
}
