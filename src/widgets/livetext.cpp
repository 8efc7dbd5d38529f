#include "livetext.h"

#include <QEvent>
#include <QGlyphRun>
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
        update(changedPart(before, indexesBefore)); // nothing when the line is the same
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
// the one before (Latin letters, digits and punctuation), all in the font; a text too long for
// the width is cut at the end with "…". False where the glyphs cannot place it.
bool LiveText::place(const QString& text)
{
    if (!m_font.isValid())
        forgetGlyphs();
    if (!m_font.isValid())
        return false;
    const auto glyphOf = [this](QChar c) -> const Glyph* {
        const QChar::Script script = c.script();
        if (c.isSurrogate() || c.isMark() ||
            (script != QChar::Script_Common && script != QChar::Script_Latin))
            return nullptr;
        auto found = m_glyphs.constFind(c.unicode());
        if (found == m_glyphs.cend()) {
            const QList<quint32> glyph = m_font.glyphIndexesForString(QString(c));
            if (glyph.size() != 1 || glyph[0] == 0)
                return nullptr;
            const QList<QPointF> advance = m_font.advancesForGlyphIndexes(glyph);
            // Whole pixels: each glyph drawn at the same place within a pixel, from the
            // paint engine's cache of its image.
            found = m_glyphs.insert(c.unicode(), {glyph[0], std::round(advance.value(0).x())});
        }
        return &*found;
    };
    QList<quint32> indexes;
    QList<QPointF> places;
    indexes.reserve(text.size() + 1);
    places.reserve(text.size() + 1);
    qreal x = 0;
    for (const QChar c : text) {
        const Glyph* glyph = glyphOf(c);
        if (!glyph)
            return false;
        indexes << glyph->index;
        places << QPointF(x, 0);
        x += glyph->advance;
    }
    m_cut = x > width();
    qsizetype kept = text.size();
    if (m_cut) {
        // As many characters as leave room for the ellipsis after them.
        const Glyph* ellipsis = glyphOf(QChar(0x2026));
        if (!ellipsis)
            return false;
        // kept characters end where the next one begins: there goes the ellipsis.
        kept = text.size() - 1;
        while (kept > 0 && places[kept].x() + ellipsis->advance > width())
            --kept;
        const qreal after = places[kept].x();
        indexes.resize(kept);
        places.resize(kept);
        indexes << ellipsis->index;
        places << QPointF(after, 0);
    }
    m_indexes = std::move(indexes);
    m_places = std::move(places);
    m_shown = m_cut ? text.left(kept) + QChar(0x2026) : text;
    return true;
}

void LiveText::layOut()
{
    m_stale = false;
    m_placed = place(m_text);
    if (!m_placed) {
        m_indexes.clear();
        m_places.clear();
        m_whole.setText(m_text);
        m_whole.prepare(QTransform(), font());
        m_cut = m_whole.size().width() > width();
        if (m_cut) {
            m_whole.setText(fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
            m_whole.prepare(QTransform(), font());
        }
        m_shown = m_whole.text();
    }
    const QString tip = m_cut ? m_text : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}

QRegion LiveText::changedPart(const QList<QPointF>& before,
                              const QList<quint32>& indexesBefore) const
{
    // A glyph reaches a little before its place, and less than a line's height after it.
    const auto span = [this](qreal from, qreal to) {
        const int left = int(std::floor(from)) - 1;
        const int right = std::min(width(), int(std::ceil(to)) + height());
        return QRect(left, 0, right - left, height());
    };
    // A line as long as before, each glyph where it was (a figure that counts on): the
    // glyphs that differ.
    if (before == m_places) {
        QRegion changed;
        for (qsizetype i = 0; i < m_indexes.size(); ++i)
            if (indexesBefore[i] != m_indexes[i])
                changed += span(m_places[i].x(), m_places[i].x());
        return changed;
    }
    // Else from the first glyph that differs to the end of the longer line.
    qsizetype first = 0;
    while (first < before.size() && first < m_places.size() &&
           indexesBefore[first] == m_indexes[first] && before[first] == m_places[first])
        ++first;
    const qreal from = first < m_places.size() ? m_places[first].x()
                       : first < before.size() ? before[first].x()
                                               : width();
    const qreal to = std::max(m_places.isEmpty() ? 0 : m_places.last().x(),
                              before.isEmpty() ? 0 : before.last().x());
    return span(from, to);
}

void LiveText::paintEvent(QPaintEvent* event)
{
    if (m_stale)
        layOut();
    QPainter painter(this);
    for (const QRect& part : event->region())
        painter.fillRect(part, palette().brush(backgroundRole()));
    painter.setPen(palette().color(foregroundRole()));
    if (!m_placed) {
        painter.setFont(font());
        painter.drawStaticText(QPointF(0, (height() - m_whole.size().height()) / 2), m_whole);
        return;
    }
    // On the line a label would put it on: centred in the height, at the font's ascent; only
    // the glyphs within the parts to paint.
    const QFontMetricsF metrics(font());
    const QPointF origin(0, std::round((height() - metrics.height()) / 2 + metrics.ascent()));
    for (const QRect& part : event->region()) {
        QList<quint32> indexes;
        QList<QPointF> places;
        for (qsizetype i = 0; i < m_places.size(); ++i) {
            const qreal x = m_places[i].x();
            if (x + height() >= part.left() && x - 1 <= part.right()) {
                indexes << m_indexes[i];
                places << m_places[i];
            }
        }
        if (indexes.isEmpty())
            continue;
        QGlyphRun run;
        run.setRawFont(m_font);
        run.setGlyphIndexes(indexes);
        run.setPositions(places);
        painter.drawGlyphRun(origin, run);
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
