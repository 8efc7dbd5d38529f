#include "rasbackend.h"

#include "simras.h"
#ifdef Q_OS_WIN
#include "winras.h"
#else
#include "pppras.h"
#endif

namespace ras {

QString defaultBackendSpec()
{
#ifdef Q_OS_WIN
    return QStringLiteral("win");
#else
    return QStringLiteral("ppp");
#endif
}

QString chooseBackendSpec(const QString& option, const QString& environment)
{
    if (!option.isEmpty())
        return option;
    if (!environment.isEmpty())
        return environment;
    return defaultBackendSpec();
}

std::unique_ptr<RasApi> createBackend(const QString& spec, QString* error)
{
    const QString sim = QStringLiteral("sim:");
    const QString pppRoot = QStringLiteral("ppp:");
#ifndef Q_OS_WIN
    if (spec == QStringLiteral("ppp"))
        return std::make_unique<PppRasApi>();
    if (spec.startsWith(pppRoot) && spec.size() > pppRoot.size())
        return std::make_unique<PppRasApi>(spec.mid(pppRoot.size()));
#endif
    if (spec.startsWith(sim) && spec.size() > sim.size())
        return std::make_unique<SimRasApi>(spec.mid(sim.size()));
#ifdef Q_OS_WIN
    if (spec == QStringLiteral("win")) {
        std::string why;
        auto backend = createWindowsBackend(&why);
        if (!backend && error)
            *error = QString::fromStdString(why);
        return backend;
    }
#endif
    if (error) {
        *error = QStringLiteral("unknown dial-up backend \"%1\"; use ppp, ppp:ROOT or sim:FILE")
                     .arg(spec);
#ifdef Q_OS_WIN
        error->append(QStringLiteral(" or win"));
#endif
    }
    return nullptr;
}

} // namespace ras
