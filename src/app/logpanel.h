#pragma once
// The main window's log panel: the grid of the listed rows with its Delete and Undo, the
// display filter and "Sort log", the totals, and clearing what is listed.

#include "logview.h"
#include "reportcommand.h"

#include <QObject>
#include <QPointer>

#include <functional>

class Clock;
class EntryComboBox;
class Prompter;
class QAction;
class QComboBox;
class QLabel;
class QTableView;

class LogPanel : public QObject {
    Q_OBJECT
public:
    struct Context {
        QSqlDatabase db;
        QLocale locale;
        const Clock* clock = nullptr;
        Prompter* prompter = nullptr;
        QWidget* dialogParent = nullptr;
        // A connection is online: the log is not cleared.
        std::function<bool()> online;
        // The rows still being written, never erased.
        std::function<QList<qint64>()> rowsBeingWritten;
        // The copy of the shared log, where there is one: its machines can be listed, and its
        // rows erased from the server (the copy learns of it when done).
        QSqlDatabase sharedCopy;
        std::function<void(const QList<qint64>&)> eraseShared;
    };

    // Builds its controls on client, at their designed places.
    LogPanel(QWidget* client, Context context, QObject* parent = nullptr);

    LogView& view() { return m_view; }
    QTableView* grid() const { return DBGrid1; }
    // What the filter lists show, for the report's heading.
    ReportHeading heading() const;

    // The filter lists' choices become the next requery's condition.
    void sortlog();
    // Requeries the grid and the totals.
    void showlog();
    // "Sort log".
    void SpeedButton5Click();
    // The deferred start-up: every entry, this month, this year, listed.
    void listThisMonth();
    // A write of a connection's row: followed while seen, else caught up with when seen again.
    void follow(const LogWrite& write, bool seen);
    // Shown again: brings a list that missed writes up to date.
    void catchUp();

    // Entering the entry filter refills it with the entries found in the log.
    void ComboBox1Enter();
    // Entering the year filter adds the years that began since it was filled.
    void ComboBox3Enter();
    // Entering the machine filter refills it with the machines the shared log's copy holds.
    void machinesEnter();
    // Rows of the shared log were copied: a listing of it is brought up to date.
    void sharedCopyUpdated(bool seen);
    // The listing is of the shared log's copy, not of this machine's log.
    bool listsSharedCopy() const;
    // An erase of the shared log's rows is done, or failed with problem (nothing erased).
    void sharedRowsErased(const QString& problem);

    // "Clear log": erases the listed rows, never while a connection is online.
    void clearLog();
    // "Delete": erases the rows selected in the grid, once confirmed; never the row of a
    // connection still being recorded.
    void deleteSelectedRows();
    // "Undo clear": puts back the rows the last "Clear log" or "Delete" erased.
    void undoClear();
    // "Undo clear" is there while the last erase can be undone.
    void updateUndo();

    QWidget* firstControl() const;
    QWidget* lastControl() const;
    // The display filter's box, where the plans' periods are shown too.
    QWidget* filterBox() const { return GroupBox1; }

private:
    void build(QWidget* client);
    void buildGridMenu();
    void buildMachineList(QWidget* client);
    // Rows of the shared log's copy are erased on the server: true when they are listed.
    bool erasesOnServer(const QList<qint64>& ids);

    Context m_context;
    LogView m_view;
    bool m_stale = false; // a write happened while nobody could see the list

    QTableView* DBGrid1 = nullptr;
    QLabel* Label28 = nullptr;
    QLabel* Label32 = nullptr;
    QLabel* Label33 = nullptr;
    QLabel* TrafficTotal = nullptr; // the listed rows' bytes both ways
    QWidget* GroupBox1 = nullptr;
    EntryComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    EntryComboBox* ComboBox3 = nullptr;
    QWidget* SpeedButton5 = nullptr;
    EntryComboBox* Machines = nullptr; // only with a shared log
    QAction* m_undoClear = nullptr;
};
