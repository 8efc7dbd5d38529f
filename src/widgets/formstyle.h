#pragma once
// How the program's windows look: their font, their flat buttons and their plain backgrounds.

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QRect>
#include <QStringList>
#include <QToolButton>

// MS Sans Serif 8 point where it exists, else a sans serif of close width, so that captions fit
// the windows' fixed sizes. The windows are laid out in pixels at 96 dots per inch, so the size
// is in pixels too (8 points at 96 dpi): on a screen of another resolution the texts would
// outgrow their places.
constexpr int formFontPixels = 11;

// The families formFont tries, in order (textfit.cpp). On Windows without MS Sans Serif (wine,
// where Qt's stand-in at this size drops glyphs such as "I"), its TrueType successor or the
// system's own UI fonts, else the sans face shipped beside the program.
QStringList formFontFamilies();
// How the forms' glyphs are fitted to the pixels. On Windows, vertically only: fitted both ways
// at this size, a face's one-pixel stems may vanish ("Home  SP" for "Home ISP").
QFont::HintingPreference formFontHinting();

inline QFont formFont()
{
    QFont font;
    font.setFamilies(formFontFamilies());
    font.setPixelSize(formFontPixels);
    font.setStyleHint(QFont::SansSerif);
    font.setHintingPreference(formFontHinting());
    return font;
}

// Paints widget's background in colour. A palette, not a style sheet, so that the children
// keep the window's font.
inline void fillBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A text button at a fixed place; flat ones show their frame only under the mouse.
inline QToolButton* addButton(QWidget* parent, const QString& name, const QString& text,
                              const QRect& geometry, bool flat = true)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setAutoRaise(flat);
    button->setGeometry(geometry);
    return button;
}

// A label at a fixed place, as large as its text.
inline QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// A selection list at a fixed place, one line high.
template <typename Box = QComboBox>
Box* addList(QWidget* parent, const QString& name, const QStringList& items, int x, int y,
             int width)
{
    auto* box = new Box(parent);
    box->setObjectName(name);
    box->addItems(items);
    box->setGeometry(x, y, width, 21);
    return box;
}
