#include "textfit.h"
#include "formstyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <iterator>

namespace {

class FormStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override
    {
        if (control != CC_ComboBox || (sub != SC_ComboBoxArrow && sub != SC_ComboBoxEditField))
            return QProxyStyle::subControlRect(control, option, sub, widget);
        // A 15-pixel button inside a 2-pixel frame, the text 2 pixels from the frame.
        const QRect inner = option->rect.adjusted(2, 2, -2, -2);
        const QRect arrow(inner.right() - 14, inner.top(), 15, inner.height());
        if (sub == SC_ComboBoxArrow)
            return visualRect(option->direction, option->rect, arrow);
        const QRect field(inner.left() + 2, inner.top(), arrow.left() - inner.left() - 3,
                          inner.height());
        return visualRect(option->direction, option->rect, field);
    }
};

// The sans face shipped beside the program (fonts/*.ttf), registered with the application;
// its family, or nothing where none is shipped or it cannot be read.
QString loadShippedSansFont()
{
    const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    QString family;
    for (const QString& file :
         fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(file));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (family.isEmpty() && !families.isEmpty())
            family = families.first();
    }
    return family;
}

// Whether the family draws a capital I at pixelSize with its stem: some faces (wine's "MS Sans
// Serif", made from bitmaps) leave it out at small sizes, and "Home ISP" reads "Home  SP".
// Drawn by the same engine as the windows, and looked at.
bool drawsCapitalI(const QString& family, int pixelSize)
{
    QFont font;
    font.setFamilies({family});
    font.setPixelSize(pixelSize);
    font.setHintingPreference(formFontHinting());
    QImage image(pixelSize * 2, pixelSize * 2, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(pixelSize / 2, pixelSize * 3 / 2), QStringLiteral("I"));
    }
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            ink += line[x] < 160 ? 1 : 0;
    }
    return ink >= pixelSize / 3; // a stem of a third of the size at least
}

// Windows' sans faces for its forms, in order: the classic one, its TrueType successor of the
// same measures, the system's UI fonts.
constexpr const char* windowsFormFaces[] = {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma",
                                            "Segoe UI"};

int widestItem(const QComboBox* box, const QFont& font)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(box->itemText(i)));
    return widest;
}

} // namespace

QFont::HintingPreference formFontHinting()
{
    return QGuiApplication::platformName() == QLatin1String("windows")
               ? QFont::PreferVerticalHinting
               : QFont::PreferDefaultHinting;
}

QStringList formFontFamilies()
{
    static const QStringList families = [] {
        const QString classic = QStringLiteral("MS Sans Serif");
        if (QGuiApplication::platformName() != QLatin1String("windows"))
            return QStringList{classic, QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                               QStringLiteral("Helvetica")};
        // Windows: the first installed of the classic font, its TrueType successor of the same
        // measures and the system's UI fonts. One family, found installed and drawing a capital
        // I: whatever the system's font mapper picks for a missing family, and a face made from
        // bitmaps (wine's "MS Sans Serif"), may drop the one-pixel stem of "I" at this size.
        // Where none is there (wine, a stripped-down system), the sans face shipped in fonts/
        // beside the program: the system's message font may be a serif, too wide for the
        // designed boxes.
        const QStringList installed = QFontDatabase::families();
        for (const char* family : windowsFormFaces)
            if (installed.contains(QLatin1String(family)) &&
                drawsCapitalI(QLatin1String(family), formFontPixels))
                return QStringList{QLatin1String(family)};
        if (const QString shipped = loadShippedSansFont(); !shipped.isEmpty())
            return QStringList{shipped};
        return QStringList{QGuiApplication::font().family()};
    }();
    return families;
}

void installFormStyle()
{
    if (!dynamic_cast<FormStyle*>(QApplication::style()))
        QApplication::setStyle(new FormStyle);
    // Menus and messages use the system's UI font. Where it is none of the sans faces the
    // forms try (wine's is a serif) or drops glyphs, the forms' face at the system's size.
    QFont system = QApplication::font();
    const QString drawn = QFontInfo(system).family();
    const bool sans = std::any_of(
        std::begin(windowsFormFaces), std::end(windowsFormFaces), [&drawn](const char* face) {
            return drawn.compare(QLatin1String(face), Qt::CaseInsensitive) == 0;
        });
    if (QGuiApplication::platformName() == QLatin1String("windows") &&
        (!sans || !drawsCapitalI(drawn, QFontInfo(system).pixelSize()))) {
        system.setFamilies(formFontFamilies());
        system.setHintingPreference(formFontHinting());
        QApplication::setFont(system);
    }
}

int comboTextRoom(const QComboBox* box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    return box->style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
        .width();
}

void fitComboTexts(QComboBox* box)
{
    QFont font = box->font();
    const int room = comboTextRoom(box);
    // Condensed no further than to three quarters, and only when that makes every item fit.
    int fitting = 100;
    for (int stretch = 100; stretch >= 75; stretch -= 5) {
        font.setStretch(stretch);
        if (widestItem(box, font) <= room) {
            fitting = stretch;
            break;
        }
    }
    font.setStretch(fitting);
    box->setFont(font);
    const int scrollBar = box->view()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    box->view()->setMinimumWidth(widestItem(box, font) + scrollBar + 8);
}

void setFittedText(QLabel* label, const QString& text)
{
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, label->width());
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}
