/*
 * Turns a backend spec into a RasApi. chooseBackendSpec picks the spec: the option first, then the
 * environment, then the platform's default. checkBackendSpec accepts sim:FILE or any name the
 * platform file's isPlatformBackend accepts. createBackend builds sim:FILE itself and hands every
 * other accepted spec to createPlatformBackend.
 */
#include "rasbackend.h"

#include "rasbackend_platform.h"
#include "simras.h"

namespace ras {

QString chooseBackendSpec(const QString& option, const QString& environment)
{
    if (!option.isEmpty())
        return option;
    if (!environment.isEmpty())
        return environment;
    return defaultBackendSpec();
}

namespace {

// The file of a sim:FILE spec; empty for any other spec.
QString simFile(const QString& spec)
{
    const QString sim = QStringLiteral("sim:");
    // A bare "sim:" with no file after it gives an empty result, so checkBackendSpec rejects it as
    // unknown instead of opening an empty path.
    return spec.startsWith(sim) && spec.size() > sim.size() ? spec.mid(sim.size()) : QString();
}

} // namespace

QString backendSpecHelpOf(HelpPlatform platform)
{
    if (platform == HelpPlatform::Windows)
        return QStringLiteral("win (the system's remote access service) or sim:FILE");
    return QStringLiteral("auto (NetworkManager when it is on the system bus, else ppp), nm, ppp, "
                          "ppp:ROOT or sim:FILE");
}

bool checkBackendSpec(const QString& spec, QString& error)
{
    if (!simFile(spec).isEmpty() || isPlatformBackend(spec))
        return true;
    error = QStringLiteral("unknown dial-up backend \"%1\"; use %2 or sim:FILE")
                .arg(spec, platformBackendNames());
    return false;
}

std::unique_ptr<RasApi> createBackend(const QString& spec, QString& error, QString* chosen)
{
    // sim:FILE is built here for every platform and never reaches the platform layer.
    if (const QString file = simFile(spec); !file.isEmpty())
        return std::make_unique<SimRasApi>(file);
    if (!checkBackendSpec(spec, error))
        return nullptr;
    return createPlatformBackend(spec, error, chosen);
}

} // namespace ras
