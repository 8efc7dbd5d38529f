// The default HTML program from the registry's htmlfile class.
#include "shell.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <windows.h>

QString htmlBrowserCommand()
{
    const QSettings command(QStringLiteral("HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command"),
                            QSettings::NativeFormat);
    const QVariant value = command.value(QStringLiteral("Default"));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool desktopHasProgramFor(const QStringList&)
{
    return false; // Windows opens the help through HTML Help, not a MIME database
}

bool openHelpFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    // HH_DISPLAY_TOPIC; the library is loaded at run time, as the help router did.
    using HtmlHelp = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
    static HMODULE library = LoadLibraryA("hhctrl.ocx");
    if (!library)
        return false;
    using Generic = void (*)();
    const auto htmlHelp =
        reinterpret_cast<HtmlHelp>(reinterpret_cast<Generic>(GetProcAddress(library, "HtmlHelpA")));
    if (!htmlHelp)
        return false;
    const QByteArray file = QDir::toNativeSeparators(path).toLocal8Bit();
    return htmlHelp(GetDesktopWindow(), file.constData(), 0, 0) != nullptr;
}

void startProgram(const QString& program, const QString& argument)
{
    ShellExecuteA(nullptr, "open", QDir::toNativeSeparators(program).toLocal8Bit().constData(),
                  argument.toLocal8Bit().constData(), nullptr, SW_SHOWNORMAL);
}
