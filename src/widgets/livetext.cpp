#include "livetext.h"

#include <QEvent>
#include <QPainter>

LiveText::LiveText(QWidget* parent)
    : QWidget(parent)
{
    m_shown.setTextFormat(Qt::PlainText);
    m_shown.setPerformanceHint(QStaticText::AggressiveCaching);
}

void LiveText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (isVisible()) {
        layOut();
        update();
    } else
        m_stale = true;
}

QSize LiveText::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

void LiveText::layOut()
{
    m_stale = false;
    m_shown.setText(m_text);
    m_shown.prepare(QTransform(), font());
    const bool cut = m_shown.size().width() > width();
    if (cut) {
        m_shown.setText(fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
        m_shown.prepare(QTransform(), font());
    }
    const QString tip = cut ? m_text : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}

void LiveText::paintEvent(QPaintEvent* /*event*/)
{
    if (m_stale)
        layOut();
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    // Centred in its height, as a label places its line.
    painter.drawStaticText(QPointF(0, (height() - m_shown.size().height()) / 2), m_shown);
}

void LiveText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void LiveText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layOut();
        update();
    }
}
