/*
 * Gives the promotion panel its fixed text and rotates through the texts loaded from a file,
 * keeping the position in the Promotions value between calls.
 */
#include "promotion.h"

QString promotionText()
{
    return QStringLiteral("Plese try Linkgauge for more feature such as\n"
                          "-Support Dial up,DSL,Ethernet,ISDN,and other network device\n"
                          "-Record cost based on bandwidth usage\n"
                          "-Create Excel report\n"
                          "-Sort report base on date\n"
                          "-Bandwidth meter") +
           QString(62, QLatin1Char(' ')) + QStringLiteral("click here to download");
}

void loadPromotions(Promotions& promotions, const QString& path)
{
    QString unread; // a missing or unreadable file leaves no promotion, and nothing to say
    loadTextBlockFile(promotions.list, path, unread);
}

std::optional<QString> nextPromotion(Promotions& promotions)
{
    const TextBlockList& list = promotions.list;
    if (list.texts.isEmpty())
        return std::nullopt;
    // The index steps up while below list.last, else wraps to 0. With last 2 it goes 1, 2, 0, so
    // from a fresh 0 the first text shown is the second. value gives an empty string for an index
    // outside the list.
    if (promotions.PromoIndex < list.last)
        ++promotions.PromoIndex;
    else
        promotions.PromoIndex = 0;
    return list.texts.value(promotions.PromoIndex);
}
