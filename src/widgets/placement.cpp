#include "placement.h"

#include <QEvent>

#include <algorithm>

#include <QWidget>
#include <QWindow>

QMargins windowFrameMargins(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle && window->isVisible() ? handle->frameMargins() : QMargins();
}

QRect centredClientRect(QSize clientSize, const QMargins& frame, const QRect& area)
{
    const QSize outer = clientSize.grownBy(frame);
    const QPoint outerTopLeft(area.x() + (area.width() - outer.width()) / 2,
                              area.y() + (area.height() - outer.height()) / 2);
    return {outerTopLeft + QPoint(frame.left(), frame.top()), clientSize};
}

QRect fittedClientRect(QSize clientSize, const QMargins& frame, const std::optional<QPoint>& kept,
                       const QList<QRect>& areas, const QRect& fallback)
{
    const auto fitted = [&](const QRect& area) {
        return clientSize.boundedTo(area.size().shrunkBy(frame)).expandedTo(QSize(1, 1));
    };
    if (kept) {
        // The title bar's middle, where the user takes it to move the window.
        const QPoint title(kept->x() + clientSize.grownBy(frame).width() / 2,
                           kept->y() + std::max(frame.top(), 1) / 2);
        for (const QRect& area : areas)
            if (area.contains(title)) {
                const QSize size = fitted(area);
                const QSize outer = size.grownBy(frame);
                // Moved in from the area's right and bottom edges where it would cross them.
                const QPoint topLeft(
                    std::max(area.left(), std::min(kept->x(), area.right() + 1 - outer.width())),
                    std::max(area.top(), std::min(kept->y(), area.bottom() + 1 - outer.height())));
                return {topLeft + QPoint(frame.left(), frame.top()), size};
            }
    }
    return centredClientRect(fitted(fallback), frame, fallback);
}

QRect clientRectInside(const QRect& outer, const QMargins& frame)
{
    return outer.marginsRemoved(frame);
}

WindowPlacer::WindowPlacer(QWidget* window, Rule rule, When when)
    : QObject(window)
    , m_window(window)
    , m_rule(std::move(rule))
    , m_when(when)
{
    window->installEventFilter(this);
    // The window manager frames a window shortly after it is shown, without telling the
    // window, and frames the anchor meanwhile (whose frame may read as none for a moment in
    // between): for a moment, place the window again whenever the rule's answer changes.
    m_frameWatch.setInterval(lookIntervalMs);
    connect(&m_frameWatch, &QTimer::timeout, this, [this] {
        const QMargins frame = windowFrameMargins(m_window);
        if (frame != m_applied || m_rule(frame) != m_appliedRect)
            apply(frame);
        if (m_settling.hasExpired())
            m_frameWatch.stop();
    });
}

bool WindowPlacer::eventFilter(QObject* watched, QEvent* event)
{
    // Before the window is mapped; a show the window system reports (a restore) is not one.
    if (watched == m_window && event->type() == QEvent::Show && !event->spontaneous() &&
        (m_when == EveryShow || !m_placed))
        place();
    else if (watched == m_anchor && m_anchor &&
             (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
             !m_settling.hasExpired())
        apply(windowFrameMargins(m_window));
    return QObject::eventFilter(watched, event);
}

void WindowPlacer::follow(QWidget* anchor)
{
    m_anchor = anchor;
    anchor->installEventFilter(this);
}

void WindowPlacer::place()
{
    m_placed = true;
    m_settling.setRemainingTime(settlingMs);
    apply(windowFrameMargins(m_window));
    m_frameWatch.start();
}

void WindowPlacer::apply(const QMargins& frame)
{
    // A maximized window is the window system's to place.
    if (m_window->isMaximized() || m_window->isFullScreen())
        return;
    m_applied = frame;
    m_appliedRect = m_rule(frame);
    m_window->setGeometry(m_appliedRect);
}
