#include "textfit.h"
#include "formstyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionComboBox>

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

int widestItem(const QComboBox* box, const QFont& font)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(box->itemText(i)));
    return widest;
}

} // namespace

QStringList formFontFamilies()
{
    static const QStringList families = [] {
        const QString classic = QStringLiteral("MS Sans Serif");
        if (QGuiApplication::platformName() != QLatin1String("windows"))
            return QStringList{classic, QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                               QStringLiteral("Helvetica")};
        // Windows: the first installed of the classic font, its TrueType successor of the same
        // measures and the system's UI fonts. One family, found installed and drawn from
        // outlines: whatever the system's font mapper picks for a missing family, and a bitmap
        // face (wine's "MS Sans Serif"), may drop the one-pixel stem of "I" at this size. Where
        // none is there (wine, a stripped-down system), the sans face shipped in fonts/ beside
        // the program: the system's message font may be a serif, too wide for the designed
        // boxes.
        const QStringList installed = QFontDatabase::families();
        for (const char* family : {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "Segoe UI"})
            if (installed.contains(QLatin1String(family)) &&
                QFontDatabase::isSmoothlyScalable(QLatin1String(family)))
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
    // Menus and messages use the system's UI font; where it is a bitmap face (wine's), the
    // form's face at the system's size, drawn whole.
    QFont system = QApplication::font();
    if (QGuiApplication::platformName() == QLatin1String("windows") &&
        !QFontDatabase::isSmoothlyScalable(system.family())) {
        system.setFamilies(formFontFamilies());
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
