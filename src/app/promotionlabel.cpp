#include "promotionlabel.h"

#include <QEvent>
#include <QPainter>

void PromotionLabel::showText(const QString& text)
{
    setText(text);
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    auto found = std::find_if(m_pictures.begin(), m_pictures.end(), [&](const auto& picture) {
        return picture.first == text && picture.second.size() == pixels;
    });
    if (found != m_pictures.end()) {
        m_pictures.splice(m_pictures.begin(), m_pictures, found);
        return;
    }
    QPixmap picture(pixels);
    picture.setDevicePixelRatio(ratio);
    // Opaque, as the label paints its own background: drawn back with a plain copy.
    picture.fill(palette().color(backgroundRole()));
    m_drawing = true;
    render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    m_drawing = false;
    ++m_drawn;
    m_pictures.emplace_front(text, std::move(picture));
    if (m_pictures.size() > keptTexts)
        m_pictures.pop_back();
}

void PromotionLabel::paintEvent(QPaintEvent* event)
{
    // The picture of the text when there is one of this size; else drawn as any label is.
    const QSize pixels = size() * devicePixelRatioF();
    if (m_drawing || m_pictures.empty() || m_pictures.front().first != text() ||
        m_pictures.front().second.size() != pixels) {
        ClickableLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pictures.front().second);
}

void PromotionLabel::changeEvent(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FontChange || type == QEvent::PaletteChange || type == QEvent::StyleChange)
        m_pictures.clear();
    ClickableLabel::changeEvent(event);
}
