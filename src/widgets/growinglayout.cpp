#include "growinglayout.h"

#include <QEvent>

#include <algorithm>

GrowingLayout::GrowingLayout(QWidget* form, QSize designed, QWidget* stretch, int rightFrom)
    : QObject(form)
    , m_form(form)
    , m_designed(designed)
    , m_stretch(stretch)
    , m_stretchRect(stretch->geometry())
    , m_rightFrom(rightFrom)
{
    for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        m_children.push_back({child, child->geometry()});
    form->setMinimumSize(m_designed);
    form->installEventFilter(this);
}

QRect GrowingLayout::placed(const QRect& designed, const QRect& stretch, int rightFrom, QSize grown,
                            bool isStretch)
{
    const int dx = std::max(0, grown.width()), dy = std::max(0, grown.height());
    if (isStretch)
        return designed.adjusted(0, 0, dx, dy);
    if (designed.top() < stretch.bottom())
        return designed;
    return designed.translated(designed.left() >= rightFrom ? dx : 0, dy);
}

bool GrowingLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_form && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

void GrowingLayout::place()
{
    const QSize grown = m_form->size() - m_designed;
    for (const Designed& d : m_children) {
        if (!d.widget)
            continue;
        const bool stretch = d.widget == m_stretch;
        const QRect rect = placed(d.rect, m_stretchRect, m_rightFrom, grown, stretch);
        if (stretch)
            d.widget->setGeometry(rect);
        else // a label's width follows its text: only its place is the layout's
            d.widget->move(rect.topLeft());
    }
}

DesignedArea::DesignedArea(QWidget* form, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("DesignedArea"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus); // Tab goes through the form; the focused control is scrolled to
    setWidgetResizable(true);
    setWidget(form);
}

QSize DesignedArea::sizeHint() const
{
    // The whole form, however large (a scroll area would ask for a part of a large one).
    return widget() ? widget()->minimumSize() : QScrollArea::sizeHint();
}
