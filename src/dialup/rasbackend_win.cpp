// Windows: the system's own rasapi32.dll.
#include "rasbackend_platform.h"

#include "rasbackend.h"
#include "winras.h"

#include <string>

namespace ras {

QString defaultBackendSpec()
{
    return QStringLiteral("win");
}

QString backendSpecHelp()
{
    return backendSpecHelpOf(HelpPlatform::Windows);
}

bool isPlatformBackend(const QString& spec)
{
    return spec == QStringLiteral("win");
}

QString platformBackendNames()
{
    return QStringLiteral("win");
}

// The spec is ignored because "win" is the only one isPlatformBackend accepts, and chosen is never
// set. A failed load returns null, with createWindowsBackend's reason in error.
std::unique_ptr<RasApi> createPlatformBackend(const QString&, QString& error, QString*)
{
    std::string why;
    auto backend = createWindowsBackend(why);
    if (!backend)
        error = QString::fromStdString(why);
    return backend;
}

} // namespace ras
