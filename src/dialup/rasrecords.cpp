/*
 * Writes text into the records' fixed fields and gives the error texts that backends return from
 * RasGetErrorStringA. writeErrorText writes through setFieldText, so its texts are cut and
 * NUL-filled the same way.
 */
#include "rasrecords.h"

#include <algorithm>
#include <string>

namespace ras {

void setFieldText(char* field, std::size_t size, std::string_view utf8)
{
    std::memset(field, 0, size);
    if (size == 0)
        return;
    // One byte is kept for the NUL: a 17-byte field holds at most 16 bytes of text.
    auto length = std::min<std::size_t>(utf8.size(), size - 1);
    // Do not leave half of a multi-byte character at the end.
    if (length < utf8.size())
        while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
            --length;
    // UTF-8 continuation bytes have the form 10xxxxxx. When the first byte left out is one of
    // them, the cut moves back to the start of that character, so a two-byte character cut after
    // its first byte is dropped whole.
    std::memcpy(field, utf8.data(), length);
}

std::uint32_t writeErrorText(std::uint32_t error, char* buffer, std::uint32_t size)
{
    if (!buffer || size == 0)
        return ERROR_INVALID_PARAMETER;
    switch (error) {
    case ERROR_ACCESS_DENIED:
        setFieldText(buffer, size, "Access is denied.");
        break;
    case ERROR_NOT_SUPPORTED:
        setFieldText(buffer, size, "The request is not supported.");
        break;
    case ERROR_INVALID_HANDLE:
        setFieldText(buffer, size, "The handle is invalid.");
        break;
    case ERROR_BUFFER_TOO_SMALL:
        setFieldText(buffer, size, "The buffer is too small.");
        break;
    case ERROR_INVALID_SIZE:
        setFieldText(buffer, size, "The structure size is incorrect.");
        break;
    // Any other code still succeeds: 711 gives "Remote access error 711.".
    default:
        setFieldText(buffer, size, "Remote access error " + std::to_string(error) + '.');
        break;
    }
    return ERROR_SUCCESS;
}

} // namespace ras
