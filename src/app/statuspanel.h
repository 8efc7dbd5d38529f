#pragma once
// What the main window says of the connection and the log as they go: the online entry in the
// summary, the live line that counts the online connection's time and traffic, and why the
// usage log cannot be written while it cannot.

#include <QObject>
#include <QString>

class LiveText;
class QLabel;
class QWidget;
struct SharedState;

class StatusPanel : public QObject {
    Q_OBJECT
public:
    // Builds its labels on client, at their designed places.
    StatusPanel(QWidget* client, QObject* parent = nullptr);

    // The online entry as the tracker shows it ("--", a name, "No online entry").
    void showOnlineEntry(const QString& text);
    // The live line: the online connection, its time counting each second, its traffic;
    // hidden offline.
    void showOnline(const SharedState& state);
    // Why the usage log cannot be written; nothing while it can.
    void showLogProblem(const QString& problem);
    // The shared log's state ("shared log unreachable: ..."), with why as the line's tip;
    // nothing while every row is sent. The log's own problem goes first.
    void showSharedLog(const QString& text, const QString& why);
    // Leaves the rest of the live line's row to other controls.
    void narrowLiveLine(int width);

private:
    QLabel* Label8 = nullptr;
    LiveText* LiveLine = nullptr;
    QLabel* LogProblem = nullptr;
    QString m_onlineEntryShown = QStringLiteral("--");
    QString m_logProblem, m_sharedText, m_sharedWhy;
    void showProblems();
};
