#pragma once

#include <QStaticText>
#include <QWidget>

// One line of text that changes often (the online connection's, each second), at a fixed
// width: laid out once when it changes and drawn from that layout, cut at the end only when it
// does not fit (the whole text then its tool tip); hidden, it is laid out when next shown. A
// label would lay it out again to size it, to cut it and to paint it, through the style, each
// time.
class LiveText : public QWidget {
    Q_OBJECT
public:
    explicit LiveText(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // What it shows (as last shown): the text, or its start and "…" when it is too long.
    QString shownText() const { return m_shown.text(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    QStaticText m_shown;
    bool m_stale = false; // changed while hidden
    void layOut();
};
