/*
 * Builds the about box as a white window holding a sunken panel with a drawn picture, a bold
 * title, the program version and three contact lines, plus a Close button. Each widget sits at a
 * fixed pixel position and is sized to its text by place(). The two underlined labels call
 * Label5Click and Label20Click when clicked: the site address goes through the openUrl callback
 * the owner sets, the email address through openWithDesktop as a mailto: link. about2Click shows
 * the same box again or brings it forward.
 */
#include "uabout.h"

#include "clickablelabel.h"
#include "formstyle.h"
#include "links.h"
#include "placement.h"
#include "shell.h"
#include "startup.h"

#include <QApplication>
#include <QFrame>
#include <QPainter>
#include <QToolButton>

namespace {

// Names, moves and sizes a label to its text, returning it with the type it came in, so addLink
// still gets a ClickableLabel back.
template <typename Label> Label* place(Label* label, const char* name, int x, int y)
{
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    return place(new QLabel(text, parent), name, x, y);
}

ClickableLabel* addLink(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* label = place(new ClickableLabel(text, parent), name, x, y);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: blue"));
    label->setCursor(Qt::PointingHandCursor);
    // Sized again because the font was changed after place() measured the label with the old one.
    label->adjustSize();
    return label;
}

// Two people, drawn.
QPixmap peoplePixmap()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor colours[] = {QColor(0, 0, 128), QColor(70, 110, 200)};
    const QPointF heads[] = {{17, 13}, {31, 17}};
    for (int i = 0; i < 2; ++i) {
        p.setBrush(colours[i]);
        p.drawEllipse(heads[i], 7, 7);
        // The body is 22 pixels wide, centred under its head and starting 9 below the head's
        // centre, 2 pixels under a head of radius 7. For the head at (17, 13) it spans x 6 to 28
        // and y 22 to 44, inside the 48-pixel square.
        p.drawRoundedRect(QRectF(heads[i].x() - 11, heads[i].y() + 9, 22, 22), 8, 8);
    }
    return pixmap;
}

} // namespace

// Only its size is used by resize() below; the position is applied by the WindowPlacer, which
// takes the frame's margins off this outer rectangle.
const QRect TFabout::designedOuter(234, 167, 363, 237);

TFabout::TFabout(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Fabout"));
    setWindowTitle(QStringLiteral("Fabout"));
    resize(designedOuter.size());
    const QFont font = formFont();
    setFont(font);
    fillBackground(this, Qt::white);

    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(9, 1, 336, 160);
    auto* Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 49, 49);
    Image1->setPixmap(peoplePixmap());
    QLabel* Label1 = addLabel(Panel1, "Label1", QStringLiteral("Dialtally"), 81, 16);
    QFont title = font;
    title.setBold(true);
    title.setPixelSize(13); // 10 points at 96 dpi
    Label1->setFont(title);
    // Measured again under the bold 13-pixel font, or the text would be clipped to the plain
    // font's width.
    Label1->adjustSize();
    addLabel(Panel1, "Label11", QStringLiteral("Version        :"), 86, 38);
    addLabel(Panel1, "Label14", programVersion(), 184, 39);
    addLabel(Panel1, "Label4", QStringLiteral("go to      :"), 16, 92);
    ClickableLabel* Label5 = addLink(Panel1, "Label5", links::siteBase(), 67, 92);
    addLabel(Panel1, "Label6", QStringLiteral("for update information"), 190, 92);
    addLabel(Panel1, "Label19", QStringLiteral("email support     :"), 16, 108);
    ClickableLabel* Label20 = addLink(Panel1, "Label20", links::supportEmail(), 99, 108);
    addLabel(Panel1, "Label21", QStringLiteral("phone support   :"), 16, 125);
    addLabel(Panel1, "Label22", links::supportPhone(), 101, 125);

    QToolButton* SpeedButton1 = addButton(this, QStringLiteral("SpeedButton1"),
                                          QStringLiteral("Close"), {272, 171, 73, 22}, false);

    connect(Label5, &ClickableLabel::clicked, this, &TFabout::Label5Click);
    connect(Label20, &ClickableLabel::clicked, this, &TFabout::Label20Click);
    // close() only hides the dialog, as WA_DeleteOnClose is not set, so about2Click can show this
    // same box again.
    connect(SpeedButton1, &QToolButton::clicked, this, &QWidget::close);
    // The first opening puts the box, frame included, where it was designed; later ones keep
    // where the user left it.
    new WindowPlacer(this,
                     [](const QMargins& frame) { return clientRectInside(designedOuter, frame); });
}

void TFabout::about2Click()
{
    show();
    raise();
    activateWindow();
}

void TFabout::Label5Click()
{
    // An empty std::function would throw if called, so until the owner sets openUrl the click does
    // nothing.
    if (openUrl)
        openUrl(links::siteBase());
}

void TFabout::Label20Click()
{
    openWithDesktop(QStringLiteral("mailto:") + links::supportEmail());
}
