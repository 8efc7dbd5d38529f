#include "livetext.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

LiveText::LiveText(QWidget* parent)
    : QWidget(parent)
{
    m_whole.setTextFormat(Qt::PlainText);
    m_whole.setPerformanceHint(QStaticText::AggressiveCaching);
    // It paints all of itself: what lies beneath is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LiveText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    const bool wasPlaced = m_placed;
    const QList<QPointF> before = m_places;
    const QList<quint32> indexesBefore = m_indexes;
    layOut();
    if (wasPlaced && m_placed)
        update(changedPart(before, indexesBefore));
    else
        update();
}

QSize LiveText::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

void LiveText::forgetGlyphs()
{
    m_font = QRawFont::fromFont(font());
    m_glyphs.clear();
}

// Places text from the kept glyphs, where each character is a glyph of its own drawn after
// the one before (Latin letters, digits and punctuation), all in the font and within the width.
bool LiveText::place(const QString& text)
{
    if (!m_font.isValid())
        forgetGlyphs();
    if (!m_font.isValid())
        return false;
    QList<quint32> indexes;
    QList<QPointF> places;
    indexes.reserve(text.size());
    places.reserve(text.size());
    qreal x = 0;
    for (const QChar c : text) {
        const QChar::Script script = c.script();
        if (c.isSurrogate() || c.isMark() ||
            (script != QChar::Script_Common && script != QChar::Script_Latin))
            return false;
        auto found = m_glyphs.constFind(c.unicode());
        if (found == m_glyphs.cend()) {
            const QList<quint32> glyph = m_font.glyphIndexesForString(QString(c));
            if (glyph.size() != 1 || glyph[0] == 0)
                return false;
            const QList<QPointF> advance = m_font.advancesForGlyphIndexes(glyph);
            // Whole pixels: each glyph drawn at the same place within a pixel, from the
            // paint engine's cache of its image.
            found = m_glyphs.insert(c.unicode(), {glyph[0], std::round(advance.value(0).x())});
        }
        indexes << found->index;
        places << QPointF(x, 0);
        x += found->advance;
    }
    if (x > width())
        return false;
    m_indexes = std::move(indexes);
    m_places = std::move(places);
    m_run = QGlyphRun();
    m_run.setRawFont(m_font);
    m_run.setGlyphIndexes(m_indexes);
    m_run.setPositions(m_places);
    return true;
}

void LiveText::layOut()
{
    m_stale = false;
    m_placed = place(m_text);
    bool cut = false;
    if (m_placed) {
        m_shown = m_text;
    } else {
        m_indexes.clear();
        m_places.clear();
        m_whole.setText(m_text);
        m_whole.prepare(QTransform(), font());
        cut = m_whole.size().width() > width();
        if (cut) {
            m_whole.setText(fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
            m_whole.prepare(QTransform(), font());
        }
        m_shown = m_whole.text();
    }
    const QString tip = cut ? m_text : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}

QRect LiveText::changedPart(const QList<QPointF>& before, const QList<quint32>& indexesBefore) const
{
    qsizetype first = 0;
    while (first < before.size() && first < m_places.size() &&
           indexesBefore[first] == m_indexes[first] && before[first] == m_places[first])
        ++first;
    if (first == before.size() && first == m_places.size())
        return {};
    const qreal from = first < m_places.size() ? m_places[first].x()
                       : first < before.size() ? before[first].x()
                                               : width();
    // To the end of the longer line; or, for a line as long as before, to the place of the
    // glyph after the last that differs.
    qreal to = std::max(m_places.isEmpty() ? 0 : m_places.last().x(),
                        before.isEmpty() ? 0 : before.last().x());
    if (before.size() == m_places.size()) {
        qsizetype last = m_places.size() - 1;
        while (last > first && indexesBefore[last] == m_indexes[last])
            --last;
        to = m_places[last].x();
    }
    // A glyph reaches a little before its place, and less than a line's height after it.
    const int left = int(std::floor(from)) - 1;
    const int right = std::min(width(), int(std::ceil(to)) + height());
    return {left, 0, right - left, height()};
}

void LiveText::paintEvent(QPaintEvent* event)
{
    if (m_stale)
        layOut();
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().brush(backgroundRole()));
    painter.setPen(palette().color(foregroundRole()));
    if (m_placed) {
        // On the line a label would put it on: centred in the height, at the font's ascent.
        const QFontMetricsF metrics(font());
        const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        painter.drawGlyphRun(QPointF(0, baseline), m_run);
    } else {
        painter.setFont(font());
        painter.drawStaticText(QPointF(0, (height() - m_whole.size().height()) / 2), m_whole);
    }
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
        forgetGlyphs();
        layOut();
        update();
    }
}
