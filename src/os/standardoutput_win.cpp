/*
 * Flushes pending text, then switches stdout to binary mode, stopping newline translation.
 */
#include "standardoutput.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

void useBinaryStandardOutput()
{
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}
