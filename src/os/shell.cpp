/*
 * Opens addresses in the default HTML program, found by the path quoted in its command, or through
 * Qt's desktop services.
 */
#include "shell.h"

#include <QDesktopServices>
#include <QUrl>

QString browserFromCommand(const QString& command)
{
    // For "/usr/bin/b" %1, first is 0, rest is /usr/bin/b" %1, and the text before second is
    // /usr/bin/b; with no quote or one quote, the result is empty.
    const qsizetype first = command.indexOf(QLatin1Char('"'));
    const QString rest = first < 0 ? command : command.mid(first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char('"'));
    return second < 0 ? QString() : rest.left(second);
}

void openWithBrowser(const QString& url)
{
    const QString command = htmlBrowserCommand();
    if (command.isEmpty())
        return;
    const QString program = browserFromCommand(command);
    if (!program.isEmpty())
        startProgram(program, url);
}

void openWithDesktop(const QString& url)
{
    QDesktopServices::openUrl(QUrl(url));
}
