#include "fontsubstitutes.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

void substituteMissingFonts()
{
    if (!qGuiApp) // fonts exist for a graphical application only; asking without one fails
        return;
    if (!QFontDatabase::families().contains(QStringLiteral("Arial")))
        QFont::insertSubstitutions(QStringLiteral("Arial"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Tahoma")});
}
