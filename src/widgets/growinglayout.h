#pragma once
// Lets a form laid out at fixed places grow past its designed size: one widget (a grid) takes
// the room; the widgets below it keep their distance to the bottom edge, and those of them in
// the right part (left at or past rightFrom) to the right edge as well; the rest keep their
// places (their sizes are their own). The designed size is the least the form takes.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <QWidget>

#include <vector>

class GrowingLayout : public QObject {
public:
    // Takes the form's children where they are now as the design, for a form of that size.
    GrowingLayout(QWidget* form, QSize designed, QWidget* stretch, int rightFrom);

    // Where a widget designed at `designed` goes when the form is `grown` larger.
    static QRect placed(const QRect& designed, const QRect& stretch, int rightFrom, QSize grown,
                        bool isStretch);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    struct Designed {
        QPointer<QWidget> widget;
        QRect rect;
    };
    QWidget* m_form;
    QSize m_designed;
    QPointer<QWidget> m_stretch;
    QRect m_stretchRect;
    int m_rightFrom;
    std::vector<Designed> m_children;
};

// Holds a form laid out at its designed size (its minimum size) as a window's content: the
// window asks for that size, and where the screen has less room it may be smaller, the form
// then scrolling; larger, the form takes the room (with a GrowingLayout).
class DesignedArea : public QScrollArea {
public:
    DesignedArea(QWidget* form, QWidget* parent);
    QSize sizeHint() const override;
};
