/*
 * Reads the day of a log row from its stored date text. Each known short date format is tried
 * after digits of any script are made ASCII, and the first reading whose month and two-digit year
 * match the row's bulan and tahun is taken. rowIsoDate uses the row's ISO start timestamp when it
 * has one and falls back to this reading otherwise. The list of formats is built once and shared
 * by every call.
 */
#include "storeddate.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace {

// The short date formats of every locale Qt knows, each once, the commonest first.
const QStringList& shortDateFormats()
{
    // Built on the first call only. The five fixed formats go in first so they are tried before
    // the locale ones, and a format that several locales share is added once.
    static const QStringList formats = [] {
        QStringList all{QStringLiteral("M/d/yy"), QStringLiteral("d/M/yy"),
                        QStringLiteral("dd/MM/yyyy"), QStringLiteral("dd.MM.yy"),
                        QStringLiteral("yyyy-MM-dd")};
        const QList<QLocale> locales = QLocale::matchingLocales(
            QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        for (const QLocale& locale : locales) {
            const QString format = locale.dateFormat(QLocale::ShortFormat);
            if (!all.contains(format))
                all << format;
        }
        return all;
    }();
    return formats;
}

// Digits of any script as ASCII digits; the direction marks some locales write, dropped.
QString plainDigits(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        if (c == QChar(0x200E) || c == QChar(0x200F) || c == QChar(0x061C))
            continue;
        // digitValue is -1 for anything that is not a digit. A digit of another script, such as an
        // Arabic-Indic three, becomes '3', and any other character is kept as it is.
        const int digit = c.digitValue();
        plain.append(digit >= 0 ? QChar(u'0' + digit) : c);
    }
    return plain;
}

} // namespace

QDate storedDate(const QString& tanggal, const QString& bulan, const QString& tahun)
{
    bool monthOk = false, yearOk = false;
    const int month = bulan.toInt(&monthOk);
    const int year = tahun.toInt(&yearOk);
    // A month or year that is not a number leaves no reading to check against, so no format is
    // tried.
    if (!monthOk || !yearOk)
        return {};
    const QString text = plainDigits(tanggal.trimmed());
    for (const QString& format : shortDateFormats()) {
        // The format goes through the same cleaning as the text, so any direction marks in a
        // locale's format are dropped too.
        QDate date = QDate::fromString(text, plainDigits(format));
        if (!date.isValid())
            continue;
        // "3/4/24" read as M/d/yy gives 1924-03-04, which becomes 2024-03-04.
        if (date.year() < 1970)
            date = date.addYears(100); // two-digit years are this century's
        // The row's month settles readings that differ. "3/4/24" is 4 March under M/d/yy and 3
        // April under d/M/yy, so with bulan "04" the first reading is skipped and the second is
        // returned.
        if (date.month() == month && date.year() % 100 == year)
            return date;
    }
    return {};
}

QString rowIsoDate(const QString& started, const QString& tanggal, const QString& bulan,
                   const QString& tahun)
{
    // An empty or unreadable start falls through to the stored date.
    if (!started.isEmpty()) {
        const QDateTime at = QDateTime::fromString(started, Qt::ISODate);
        if (at.isValid())
            return at.date().toString(Qt::ISODate);
    }
    const QDate date = storedDate(tanggal, bulan, tahun);
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}
