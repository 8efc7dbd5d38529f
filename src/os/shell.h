#pragma once
// Leaving the program for the user's other programs: the web browser, the mail program and the
// help viewer.

#include <QString>
#include <QStringList>

// The path of the browser in a browser command: what stands between its first and second
// double quote. Empty when the command has fewer than two.
QString browserFromCommand(const QString& command);

// The command of the desktop's default program for HTML files, as "/absolute/path" %1; empty
// when there is none. Linux: the XDG MIME database (mimeapps.list, then the program's desktop
// entry). Windows: the open command of the htmlfile class.
QString htmlBrowserCommand();

// Starts the default HTML program, by the rule of browserFromCommand, with the address as its
// only argument. Nothing is reported when there is none or it does not start.
void openWithBrowser(const QString& url);

// Hands an address (mailto:, a local file) to the desktop's handler for it.
void openWithDesktop(const QString& url);

// True when the desktop has a program for files of one of these MIME types: a default in
// mimeapps.list or a program that declares the type (mimeinfo.cache). Linux only.
bool desktopHasProgramFor(const QStringList& mimeTypes);

// Opens the compiled help file at path in the platform's viewer: HTML Help (HtmlHelpA of
// hhctrl.ocx, loaded at run time) on Windows, the desktop's program for it on Linux. False
// when the file or a viewer is missing.
bool openHelpFile(const QString& path);

// Starts program with one argument, detached: ShellExecuteA on Windows.
void startProgram(const QString& program, const QString& argument);
