#pragma once
// The main window's promotion panel: the texts of config/iklan.cfg, one after another every
// eight seconds while the window is shown; a click opens the download page.

#include "promotion.h"

#include <QObject>

class PromotionLabel;
class QTimer;
class QWidget;

class PromotionPanel : public QObject {
    Q_OBJECT
public:
    // Builds the panel on client at its designed place, showing the fixed text.
    PromotionPanel(QWidget* client, QObject* parent = nullptr);

    // Stops the rotation and reloads the texts; rotates again when shown says so.
    void loadiklan(bool shown);
    // The rotation's tick: the next text.
    void Timer1Timer();
    // The window was shown or hidden: the texts rotate only while it is seen.
    void setSeen(bool seen);

signals:
    void clicked();

private:
    Promotions m_promotions;
    PromotionLabel* Label9 = nullptr;
    QTimer* Timer1 = nullptr;
};
