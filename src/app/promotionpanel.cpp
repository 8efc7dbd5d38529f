#include "promotionpanel.h"

#include "formstyle.h"
#include "promotionlabel.h"

#include <QFrame>
#include <QTimer>

namespace {
const QColor gridColour(244, 247, 247);
} // namespace

PromotionPanel::PromotionPanel(QWidget* client, QObject* parent)
    : QObject(parent)
{
    auto* Panel2 = new QFrame(client);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setGeometry(5, 64, 509, 96);
    fillBackground(Panel2, Qt::white);
    Label9 = new PromotionLabel(Panel2);
    connect(Label9, &ClickableLabel::clicked, this, &PromotionPanel::clicked);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setGeometry(4, 2, 501, 90);
    Label9->setWordWrap(true);
    Label9->setTextFormat(Qt::PlainText); // promotion files are text, never markup
    Label9->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label9->setCursor(Qt::PointingHandCursor);
    // It paints all of itself, opaque: nothing beneath it is painted again when it changes.
    Label9->setAttribute(Qt::WA_OpaquePaintEvent);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(12);
    Label9->setFont(arial);
    fillBackground(Label9, gridColour);
    QPalette promo = Label9->palette();
    promo.setColor(QPalette::WindowText, Qt::blue);
    Label9->setPalette(promo);
    Label9->showText(promotionText());

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(8000);
    connect(Timer1, &QTimer::timeout, this, &PromotionPanel::Timer1Timer);
}

void PromotionPanel::loadiklan(bool shown)
{
    Timer1->stop();
    loadPromotions(m_promotions, QStringLiteral("config/iklan.cfg"));
    setSeen(shown);
}

void PromotionPanel::Timer1Timer()
{
    if (const std::optional<QString> text = nextPromotion(m_promotions))
        if (text != Label9->text())
            Label9->showText(*text);
}

// The promotion texts rotate while the window is shown (not hidden to the tray) and there are
// texts to show.
void PromotionPanel::setSeen(bool seen)
{
    if (!seen)
        Timer1->stop();
    else if (!Timer1->isActive() && !m_promotions.list.texts.isEmpty())
        Timer1->start();
}
