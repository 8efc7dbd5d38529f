/*
 * Picks Qt's offscreen platform when QT_QPA_PLATFORM is unset or empty.
 */
#include "headless.h"

#include <QByteArray>
#include <QtGlobal>

void preferOffscreenGraphics()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
