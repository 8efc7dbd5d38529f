#include "placement.h"

#include <QEvent>

#include <algorithm>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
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

std::optional<WindowPlace> userPlace(const QWidget* window)
{
    if (!window->testAttribute(Qt::WA_WState_ExplicitShowHide))
        return std::nullopt; // never shown: nothing the user chose
    const bool normal = !window->isMaximized() && !window->isMinimized();
    const QRect inside = normal ? window->geometry() : window->normalGeometry();
    if (!inside.isValid())
        return std::nullopt;
    const QMargins frame = windowFrameMargins(window);
    return WindowPlace{inside.size(), inside.topLeft() - QPoint(frame.left(), frame.top()),
                       window->isMaximized()};
}

void placeOnScreens(QWidget* window, std::optional<QPoint> kept)
{
    new WindowPlacer(window, [window, kept](const QMargins& frame) {
        QList<QRect> areas;
        for (const QScreen* screen : QGuiApplication::screens())
            areas << screen->availableGeometry();
        return fittedClientRect(window->size(), frame, kept, areas,
                                window->screen()->availableGeometry());
    });
}

namespace {

// A minimized window is out of sight: one still in sight a moment later is asked again (the
// request is sent anew only when the window's state changes).
void confirmMinimized(const QPointer<QWidget>& window, const std::function<bool()>& ending,
                      int tries)
{
    QTimer::singleShot(300, window, [window, ending, tries] {
        if (!window || ending() || !window->windowHandle() ||
            !window->windowHandle()->isExposed() || tries <= 0)
            return;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->showMinimized();
        confirmMinimized(window, ending, tries - 1);
    });
}

void minimizeWhenExposed(const QPointer<QWidget>& window, const std::function<bool()>& ending,
                         int looks)
{
    if (!window || ending())
        return;
    if ((window->windowHandle() && window->windowHandle()->isExposed()) || looks <= 0) {
        window->showMinimized();
        confirmMinimized(window, ending, 10);
        return;
    }
    QTimer::singleShot(20, window,
                       [window, ending, looks] { minimizeWhenExposed(window, ending, looks - 1); });
}

} // namespace

void minimizeOnceShown(QWidget* window, std::function<bool()> ending)
{
    // Up to 20 s: a loaded machine maps windows slowly.
    minimizeWhenExposed(window, ending, 1000);
}
