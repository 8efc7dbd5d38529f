#include "fontsubstitutes.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

void substituteMissingFonts()
{
    if (!QFontDatabase::families().contains(QStringLiteral("Arial")))
        QFont::insertSubstitutions(QStringLiteral("Arial"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Tahoma")});
}
