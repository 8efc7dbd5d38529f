#pragma once
// The program in the notification area: its icon, with a green light while online, the tip
// that tells the online connection and a log problem, and the menu.

#include <QLocale>
#include <QObject>
#include <QString>

#include <cstdint>

class QMenu;
class QSystemTrayIcon;
struct SharedState;

class TrayPresence : public QObject {
    Q_OBJECT
public:
    // Shows the icon with menu as its context menu; parent owns it. Costs are shown in
    // locale's way.
    TrayPresence(QMenu* menu, QLocale locale, QObject* parent);

    // The tip and the light for the state, the log's problem and the online entry's plan
    // (empty: none).
    void update(const SharedState& state, const QString& logProblem, const QString& plan = {});
    // A message in a balloon from the icon.
    void showMessage(const QString& title, const QString& text);

signals:
    // A double click: the window comes back.
    void restoreRequested();

private:
    // What the tip was last made of: an unchanged second (offline, or a shared log's status
    // that stays) does not build it again.
    struct TipInputs {
        bool online = false;
        QString entry, duration, logProblem, plan;
        std::int64_t down = -1, up = -1;
        std::int64_t downRate = -1, upRate = -1;
        std::int64_t cost = -1;
        bool operator==(const TipInputs&) const = default;
    };

    QSystemTrayIcon* tray = nullptr;
    QLocale m_locale;
    bool m_showsOnline = false;
    TipInputs m_tipInputs;
};
