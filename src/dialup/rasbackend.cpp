#include "rasbackend.h"

#include "simras.h"
#ifdef Q_OS_WIN
#include "winras.h"
#else
#include "nmras.h"
#include "pppras.h"

#include <QDBusConnection>
#endif

namespace ras {

QString defaultBackendSpec()
{
#ifdef Q_OS_WIN
    return QStringLiteral("win");
#else
    return QStringLiteral("auto");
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
    if (spec == QStringLiteral("nm"))
        return std::make_unique<NmRasApi>(QDBusConnection::systemBus());
    if (spec == QStringLiteral("auto")) {
        const QDBusConnection bus = QDBusConnection::systemBus();
        if (NmRasApi::present(bus))
            return std::make_unique<NmRasApi>(bus);
        return std::make_unique<PppRasApi>();
    }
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
#ifdef Q_OS_WIN
        *error = QStringLiteral("unknown dial-up backend \"%1\"; use win or sim:FILE").arg(spec);
#else
        *error = QStringLiteral(
                     "unknown dial-up backend \"%1\"; use auto, nm, ppp, ppp:ROOT or sim:FILE")
                     .arg(spec);
#endif
    }
    return nullptr;
}

} // namespace ras
