#pragma once
// The records' text fields as Qt text, for the program's side of the remote access layer.

#include "rasapi.h"
#include "rasrecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ras {

// Text of a fixed character field, up to its first NUL (or the whole field when it has none),
// as the service writes it. The ANSI code page is the system's 8-bit one, which Qt's "local
// 8 bit" is on Windows, the only platform whose service writes it.
template <std::size_t N> QString fieldText(const char (&field)[N], RasText encoding = RasText::Utf8)
{
    const std::string_view bytes = fieldView(field);
    return encoding == RasText::AnsiCodePage
               ? QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size()))
               : QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

inline std::string_view bytesOf(const QByteArray& bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// RasEnumEntriesA's answer for a phone-book of these names (UTF-8): the records when the
// caller's buffer holds them all, else ERROR_BUFFER_TOO_SMALL with the size needed.
inline std::uint32_t fillEntries(const QList<QByteArray>& names, RASENTRYNAMEA* entries,
                                 std::uint32_t* lpcb, std::uint32_t* lpcEntries)
{
    return fillListing(entries, lpcb, lpcEntries, std::uint32_t(names.size()),
                       [&](RASENTRYNAMEA& entry, std::uint32_t i) {
                           setFieldText(entry.szEntryName, bytesOf(names[qsizetype(i)]));
                       });
}

} // namespace ras
