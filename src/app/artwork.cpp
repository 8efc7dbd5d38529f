/*
 * Draws every picture of the program with QPainter at run time. programIcon paints a navy disc
 * with a pale dial hand and four ticks at five sizes; onlineIcon paints a green light into the
 * bottom-right corner of each of those sizes; bannerPixmap sets the 32-pixel icon and the
 * program's name on a blue gradient; toolGlyph draws one of six outline glyphs, chosen by Glyph,
 * on a 32-pixel square.
 */
#include "artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

QIcon programIcon()
{
    QIcon icon;
    // Each size is painted on its own so that the pen widths scale with it; QIcon then picks the
    // nearest size for the size asked of it.
    for (const int size : {16, 22, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0, 0, 128));
        p.setPen(Qt::NoPen);
        // Inset by half a pixel so the antialiased edge stays inside the pixmap: at size 16 the
        // disc runs from 0.5 to 15.5.
        p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
        p.setPen(QPen(QColor(198, 215, 255), size / 10.0));
        // A dial's hand and its ticks.
        const QPointF centre(size / 2.0, size / 2.0);
        // The hand points up and to the right: at size 32 it runs from (16, 16) to about (23.0,
        // 9.6).
        p.drawLine(centre, QPointF(size * 0.72, size * 0.3));
        for (int i = 0; i < 4; ++i) {
            p.save();
            p.translate(centre);
            p.rotate(90.0 * i);
            // Each tick runs from 0.42 to 0.3 of the size above the centre and is turned by 90
            // degrees each time, giving 12, 3, 6 and 9 o'clock; at size 32 that is from 13.44 to
            // 9.6 pixels out.
            p.drawLine(QPointF(0, -size * 0.42), QPointF(0, -size * 0.3));
            p.restore();
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon onlineIcon()
{
    const QIcon plain = programIcon();
    QIcon icon;
    for (const int size : {16, 22, 32, 48, 64}) {
        // A copy of the plain icon at exactly this size, painted over, so the plain icon itself is
        // left as it was.
        QPixmap pixmap = plain.pixmap(size, size);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline is at least one pixel wide: 1 at size 16, 4 at size 64.
        p.setPen(QPen(Qt::white, std::max(1.0, size / 16.0)));
        p.setBrush(QColor(0, 170, 0));
        const double light = size * 0.42;
        // The light's diameter is 0.42 of the size, set against the bottom-right corner with a
        // half-pixel inset; at size 32 it is 13.44 wide and spans 18.06 to 31.5.
        p.drawEllipse(QRectF(size - light - 0.5, size - light - 0.5, light, light));
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap bannerPixmap()
{
    // Not filled transparent first, since the gradient below covers every pixel.
    QPixmap pixmap(183, 40);
    QPainter p(&pixmap);
    QLinearGradient gradient(0, 0, 183, 0);
    gradient.setColorAt(0, QColor(0, 0, 128));
    gradient.setColorAt(1, QColor(90, 120, 220));
    p.fillRect(pixmap.rect(), gradient);
    p.drawPixmap(4, 4, programIcon().pixmap(32, 32));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The text box starts at 42, just right of the icon drawn from 4 to 36, and takes the
    // remaining 141 pixels of the banner's width.
    p.drawText(QRect(42, 0, 141, 40), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Dialtally"));
    return pixmap;
}

QIcon toolGlyph(Glyph glyph)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    switch (glyph) {
    case Glyph::Config: // a gear
        // Eight teeth, 45 degrees apart, each from radius 9 to 13, so they stand on the rim of the
        // ring drawn next.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(16, 16);
            p.rotate(45.0 * i);
            p.drawLine(QPointF(0, -9), QPointF(0, -13));
            p.restore();
        }
        p.drawEllipse(QPointF(16, 16), 9, 9);
        p.drawEllipse(QPointF(16, 16), 3, 3);
        break;
    case Glyph::ClearLog: // a bin
        p.drawRect(QRectF(9, 10, 14, 18));
        p.drawLine(QPointF(6, 8), QPointF(26, 8));
        p.drawLine(QPointF(13, 5), QPointF(19, 5));
        p.drawLine(QPointF(13, 14), QPointF(13, 24));
        p.drawLine(QPointF(19, 14), QPointF(19, 24));
        break;
    case Glyph::Report: // a printed page
        p.drawRect(QRectF(8, 4, 16, 24));
        for (int y = 10; y <= 22; y += 4)
            p.drawLine(QPointF(11, y), QPointF(21, y));
        break;
    case Glyph::Exit: // an open door
        p.drawRect(QRectF(7, 4, 14, 24));
        p.setBrush(QColor(0, 0, 128));
        // A shaft with two strokes meeting at its tip at (28, 16), an arrow pointing out of the
        // door.
        p.drawLine(QPointF(16, 16), QPointF(28, 16));
        p.drawLine(QPointF(24, 12), QPointF(28, 16));
        p.drawLine(QPointF(24, 20), QPointF(28, 16));
        break;
    case Glyph::Home: // a house
        p.drawPolygon(QPolygonF({QPointF(4, 16), QPointF(16, 5), QPointF(28, 16)}));
        p.drawRect(QRectF(8, 16, 16, 12));
        p.drawRect(QRectF(14, 20, 4, 8));
        break;
    case Glyph::Chart: // bars on an axis
        p.drawRect(QRectF(8, 16, 4, 11));
        p.drawRect(QRectF(14, 8, 4, 19));
        p.drawRect(QRectF(20, 12, 4, 15));
        p.drawLine(QPointF(4, 28), QPointF(28, 28));
        break;
    }
    return QIcon(pixmap);
}
