/*
 * Takes the executable's path and the arguments from the system's wide-character calls, and falls
 * back to argv0 and argv when those fail.
 */
#include "selfpath.h"

#include <QFileInfo>

#include <windows.h>

#include <shellapi.h>

#include <iterator>
#include <memory>

QString executableFolder(const char* argv0)
{
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    // Zero means failure, and a length that fills the whole buffer means the path was cut short,
    // so argv0 stands in.
    if (length == 0 || length >= std::size(path))
        return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
    return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
}

QStringList commandLineArguments(int argc, char* argv[])
{
    int count = 0;
    // LocalFree frees the array that CommandLineToArgvW returns once wide goes out of scope, on
    // both return paths.
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    QStringList arguments;
    if (!wide) {
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        return arguments;
    }
    for (int i = 0; i < count; ++i)
        arguments << QString::fromWCharArray(wide.get()[i]);
    return arguments;
}
