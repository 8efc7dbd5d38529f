#pragma once
// Puts top-level windows where they were designed to be. Positions and outer sizes count the
// frame the window manager draws, which is known only once the window has been framed; until
// then it counts as nothing, and the placement is made again when the frame becomes known.

#include <QDeadlineTimer>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

// The frame around a shown top-level window; empty before the window manager framed it.
QMargins windowFrameMargins(const QWidget* window);

// The client rectangle of a window whose client area is clientSize and whose frame is frame,
// such that the frame's outer rectangle is centred on area.
QRect centredClientRect(QSize clientSize, const QMargins& frame, const QRect& area);

// The client rectangle of a window that would be clientSize inside its frame: where kept
// (its frame's top left corner) when its title bar is then on one of the screens' available
// areas, else centred on fallback; and no larger than that area, so that all of it is in
// sight (its content scrolls where it is smaller than designed).
QRect fittedClientRect(QSize clientSize, const QMargins& frame, const std::optional<QPoint>& kept,
                       const QList<QRect>& areas, const QRect& fallback);

// Where the user left a shown top-level window: its size inside the frame and the frame's top
// left corner, as it goes back to when maximized or minimized, and whether it is maximized;
// nothing for a window never shown.
struct WindowPlace {
    QSize size;
    QPoint position;
    bool maximized = false;
};
std::optional<WindowPlace> userPlace(const QWidget* window);

// Places window when first shown: where kept (its frame's top left corner) when that is on a
// screen, else centred on its screen; all of it in sight.
void placeOnScreens(QWidget* window, std::optional<QPoint> kept);

// Minimizes a window that is being shown once the window system shows it (a window manager
// takes a window shown minimized before it was ever mapped as a normal one), asking again while
// it stays in sight; ending says when to stop trying.
void minimizeOnceShown(QWidget* window, std::function<bool()> ending);

// The client rectangle inside the outer rectangle outer.
QRect clientRectInside(const QRect& outer, const QMargins& frame);

// Places window by rule (the client rectangle for the window's frame) when it is shown (the
// first time, or every time), and again once the window's frame is known (looked for during
// about three seconds). Later placements are the user's.
class WindowPlacer : public QObject {
    Q_OBJECT
public:
    using Rule = std::function<QRect(const QMargins& frame)>;
    enum When { FirstShow, EveryShow };
    WindowPlacer(QWidget* window, Rule rule, When when = FirstShow);

    void place();
    // The rule places window by anchor: while the placement settles (the same seconds the
    // frame is looked for), a move or resize of anchor, itself still being placed, places
    // window again.
    void follow(QWidget* anchor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int settlingMs = 3000;
    static constexpr int lookIntervalMs = 20;
    void apply(const QMargins& frame);

    QWidget* m_window;
    Rule m_rule;
    When m_when;
    bool m_placed = false;
    QMargins m_applied;
    QRect m_appliedRect;
    QTimer m_frameWatch;
    QPointer<QWidget> m_anchor;
    QDeadlineTimer m_settling{0};
};
