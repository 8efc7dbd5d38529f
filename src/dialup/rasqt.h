#pragma once
// The records' text fields as Qt text, for the program's side of the remote access layer.

#include "rasrecords.h"

#include <QByteArray>
#include <QString>

namespace ras {

// Text of a fixed character field, up to its first NUL (or the whole field when it has none).
template <std::size_t N> QString fieldText(const char (&field)[N])
{
    const std::string_view bytes = fieldView(field);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

inline std::string_view bytesOf(const QByteArray& bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

} // namespace ras
