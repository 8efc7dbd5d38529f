#pragma once

#include <QHash>
#include <QRawFont>
#include <QRegion>
#include <QStaticText>
#include <QWidget>

// One line of text that changes often (the online connection's, each second), at a fixed
// width. Its characters' glyphs are looked up once and kept: a new text is placed from them
// without shaping it again, and only the part that changed is painted again; a text too long
// for the width is cut at the end with "…", the whole text its tool tip. A text they cannot
// place as it should look (a script that joins or reorders its letters, a character the font
// lacks) is laid out whole, once when it changes. Hidden, it is laid out when next shown.
class LiveText : public QWidget {
    Q_OBJECT
public:
    explicit LiveText(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // What it shows (as last shown): the text, or its start and "…" when it is too long.
    QString shownText() const { return m_shown; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
    };
    QString m_text;
    QString m_shown;
    // Placed from the kept glyphs: their indexes and places; else laid out whole.
    QList<quint32> m_indexes;
    QList<QPointF> m_places;
    QStaticText m_whole;
    bool m_placed = false;
    bool m_cut = false;   // too long for the width: cut, the whole text its tool tip
    bool m_stale = false; // changed while hidden
    QRawFont m_font;
    QHash<char16_t, Glyph> m_glyphs; // of m_font
    void layOut();
    bool place(const QString& text);
    // The parts of the line that differ between what was shown and what is now.
    QRegion changedPart(const QList<QPointF>& before, const QList<quint32>& indexesBefore) const;
    void forgetGlyphs();
};
