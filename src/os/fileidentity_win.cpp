#include "fileidentity.h"

#include <QDir>

#include <windows.h>

namespace {
struct Handle {
    HANDLE h;
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};
} // namespace

QByteArray fileIdentity(const QString& path)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // Attributes only: another program's open handle, even a writer's, is no obstacle.
    const Handle file{CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    BY_HANDLE_FILE_INFORMATION which{};
    FILE_BASIC_INFO times{};
    if (file.h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.h, &which) ||
        !GetFileInformationByHandleEx(file.h, FileBasicInfo, &times, sizeof times))
        return {};
    // Volume and file index tell the file; the change time, unlike the write time, is not set
    // back by copying tools that keep a file's times.
    const auto index = (qulonglong(which.nFileIndexHigh) << 32) | which.nFileIndexLow;
    const auto size = (qulonglong(which.nFileSizeHigh) << 32) | which.nFileSizeLow;
    return QByteArray::number(qulonglong(which.dwVolumeSerialNumber)) + ':' +
           QByteArray::number(index) + ':' + QByteArray::number(size) + ':' +
           QByteArray::number(qlonglong(times.LastWriteTime.QuadPart)) + ':' +
           QByteArray::number(qlonglong(times.ChangeTime.QuadPart));
}
