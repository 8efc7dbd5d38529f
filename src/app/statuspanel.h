#pragma once
// What the main window says of the connection and the log as they go: the online entry in the
// summary, the live line that counts the online connection's time and traffic, and why the
// usage log cannot be written while it cannot. Resting the pointer on the live line shows the
// connection's last ten minutes of speed.

#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>

class LiveText;
class SpeedGraph;
class TrafficRate;
class QLabel;
class QWidget;
struct SharedState;

class StatusPanel : public QObject {
    Q_OBJECT
public:
    // Builds its labels on client, at their designed places. rate: the online connection's
    // counts of the last minutes (null offline).
    StatusPanel(QWidget* client, std::function<const TrafficRate*()> rate,
                QLocale locale = QLocale::system(), QObject* parent = nullptr);

    // The online entry as the tracker shows it ("--", a name, "No online entry").
    void showOnlineEntry(const QString& text);
    // The live line: the online connection, its time counting each second, its traffic;
    // hidden offline.
    void showOnline(const SharedState& state);
    // Why the usage log cannot be written; nothing while it can.
    void showLogProblem(const QString& problem);
    // Why some listed rows cannot be priced (empty: all can).
    void showPricingProblem(const QString& problem);
    // The shared log's state ("shared log unreachable: ..."), with why as the line's tip;
    // nothing while every row is sent. The log's own problem goes first.
    void showSharedLog(const QString& text, const QString& why);
    // Leaves the rest of the live line's row to other controls.
    void narrowLiveLine(int width);

    // The speed graph over the live line: shown while the pointer rests on it, kept up to
    // date each poll while shown.
    void showSpeedGraph(bool shown);
    SpeedGraph* speedGraph() const { return m_graph; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<const TrafficRate*()> m_rate;
    SpeedGraph* m_graph = nullptr; // made when first shown
    QLocale m_locale;
    QLabel* Label8 = nullptr;
    LiveText* liveLine = nullptr;
    QLabel* logProblem = nullptr;
    QString m_onlineEntryShown = QStringLiteral("--");
    QString m_logProblem, m_pricingProblem, m_sharedText, m_sharedWhy;
    void showProblems();
};
