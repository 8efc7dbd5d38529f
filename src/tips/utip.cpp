/*
 * Builds the fixed-layout tip-of-the-day tool window and loads the tips into m_tips, which m_cycle
 * walks through. Each show of the window that the window system did not cause picks a random tip.
 * The next and previous buttons move the cycle, and Close runs saveSettings first.
 */
#include "utip.h"

#include "dialogs.h"
#include "formstyle.h"
#include "placement.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QToolButton>

namespace {

// Draws the bulb at 41 by 49, the size of the label that shows it.
QPixmap bulbPixmap()
{
    QPixmap pixmap(41, 49);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 100, 0), 1.5));
    p.setBrush(QColor(255, 230, 80));
    p.drawEllipse(QRectF(6, 3, 29, 29));
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(QRectF(14, 31, 13, 10));
    p.drawLine(QPointF(14, 36), QPointF(27, 36));
    return pixmap;
}

} // namespace

TFtip::TFtip(Prompter* prompter, QWidget* parent, const QString& tipFile)
    : QDialog(parent, Qt::Tool)
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("Ftip"));
    // The first opening centres the window over the main window, also should that be placed
    // again meanwhile; later ones keep its place. A main window not shown yet (the program
    // started in the tray, or minimized) will open centred on its screen: so does this one.
    if (parent) {
        // Centres over the main window's frame when that window is visible and not minimized, or
        // when it has no screen. Otherwise it centres over its screen's available area.
        auto* placer = new WindowPlacer(this, [this](const QMargins& frame) {
            const QWidget* main = parentWidget();
            const bool placed = main->isVisible() && !main->isMinimized();
            return centredClientRect(size(), frame,
                                     placed || !main->screen()
                                         ? main->frameGeometry()
                                         : main->screen()->availableGeometry());
        });
        placer->follow(parent);
    }
    setWindowTitle(QStringLiteral("Tip of the day"));
    // Fixed size, because every child is placed in pixels.
    setFixedSize(385, 259);
    const QFont font = formFont();
    setFont(font);

    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 369, 209);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    fillBackground(Panel1, QColor(251, 254, 224));
    auto* Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(4, 5, 41, 49);
    Image1->setPixmap(bulbPixmap());
    auto* Label1 = new QLabel(QStringLiteral("Did You know ?"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(58, 16, 126, 20);
    QFont heading = font;
    heading.setBold(true);
    heading.setPixelSize(16);
    Label1->setFont(heading);
    Label2 = new QLabel(QStringLiteral("Label2"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(61, 48, 300, 129);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text, so markup inside a tip is shown as typed.
    Label2->setTextFormat(Qt::PlainText);
    QToolButton* SpeedButton2 = addButton(Panel1, QStringLiteral("SpeedButton2"),
                                          QStringLiteral("<< Previous tip"), {186, 183, 81, 19});
    QToolButton* SpeedButton1 = addButton(Panel1, QStringLiteral("SpeedButton1"),
                                          QStringLiteral("Next tip      >>"), {280, 182, 81, 19});
    CheckBox1 = new QCheckBox(QStringLiteral("Show Tip of the day on startup"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(8, 232, 169, 17);
    // Keeps the position set above but fits the width to the text.
    CheckBox1->adjustSize();
    QToolButton* SpeedButton3 = addButton(this, QStringLiteral("SpeedButton3"),
                                          QStringLiteral("Close"), {296, 230, 81, 23});

    connect(SpeedButton1, &QToolButton::clicked, this, &TFtip::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFtip::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFtip::SpeedButton3Click);

    // Loaded after the widgets exist; a failure goes to the prompter, with no message when there
    // is none.
    loadtip(tipFile);
}

void TFtip::loadtip(const QString& path)
{
    QString error;
    if (!loadTextBlockFile(m_tips, path, error) && m_prompter)
        m_prompter->error(nullptr, error);
}

void TFtip::popUp()
{
    show();
    raise();
    activateWindow();
}

void TFtip::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore, and keep the current
    // tip; only show() and popUp pick a new one.
    if (event->spontaneous())
        return;
    // Seeded from the clock's milliseconds, cut to 32 bits.
    QRandomGenerator random(quint32(QDateTime::currentMSecsSinceEpoch()));
    m_cycle.pickRandom(random);
    showTip();
}

void TFtip::showTip()
{
    Label2->setText(m_cycle.text());
}

void TFtip::SpeedButton1Click()
{
    m_cycle.next();
    showTip();
}

void TFtip::SpeedButton2Click()
{
    m_cycle.previous();
    showTip();
}

void TFtip::SpeedButton3Click()
{
    QString error;
    // With no saveSettings set, Close just closes the window; a failure keeps it open and reports
    // the reason.
    if (saveSettings && !saveSettings(error)) {
        if (m_prompter)
            m_prompter->error(this, error);
        return; // the window stays open
    }
    close();
}
