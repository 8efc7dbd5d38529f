#include "rasbackend.h"

#include "simras.h"
#ifdef Q_OS_WIN
#include "winras.h"
#else
#include "nmras.h"
#include "pppras.h"
#include "systembus.h"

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

namespace {

enum class Kind { Unknown, Auto, Nm, Ppp, Sim, Win };

// What spec names, and its argument (the root or the file) in argument.
Kind kindOf(const QString& spec, QString* argument)
{
    const QString sim = QStringLiteral("sim:");
    if (spec.startsWith(sim) && spec.size() > sim.size()) {
        *argument = spec.mid(sim.size());
        return Kind::Sim;
    }
#ifdef Q_OS_WIN
    if (spec == QStringLiteral("win"))
        return Kind::Win;
#else
    const QString pppRoot = QStringLiteral("ppp:");
    if (spec == QStringLiteral("auto"))
        return Kind::Auto;
    if (spec == QStringLiteral("nm"))
        return Kind::Nm;
    if (spec == QStringLiteral("ppp"))
        return Kind::Ppp;
    if (spec.startsWith(pppRoot) && spec.size() > pppRoot.size()) {
        *argument = spec.mid(pppRoot.size());
        return Kind::Ppp;
    }
#endif
    return Kind::Unknown;
}

} // namespace

bool checkBackendSpec(const QString& spec, QString* error)
{
    QString argument;
    if (kindOf(spec, &argument) != Kind::Unknown)
        return true;
    if (error) {
#ifdef Q_OS_WIN
        *error = QStringLiteral("unknown dial-up backend \"%1\"; use win or sim:FILE").arg(spec);
#else
        *error = QStringLiteral(
                     "unknown dial-up backend \"%1\"; use auto, nm, ppp, ppp:ROOT or sim:FILE")
                     .arg(spec);
#endif
    }
    return false;
}

std::unique_ptr<RasApi> createBackend(const QString& spec, QString* error,
                                      [[maybe_unused]] QString* chosen) // only auto chooses
{
    QString argument;
    switch (kindOf(spec, &argument)) {
    case Kind::Sim:
        return std::make_unique<SimRasApi>(argument);
#ifdef Q_OS_WIN
    case Kind::Win: {
        std::string why;
        auto backend = createWindowsBackend(&why);
        if (!backend && error)
            *error = QString::fromStdString(why);
        return backend;
    }
#else
    case Kind::Auto: {
        auto choose = [chosen](const char* backend, const QString& why) {
            if (chosen)
                *chosen = QStringLiteral("%1 (%2)").arg(QLatin1String(backend), why);
        };
        // Nothing connects to a bus that does not answer: that would never return.
        QString why;
        if (!systemBusAnswers(busAnswerMs, &why)) {
            qWarning("dialtally: %s; reading pppd's interfaces (--ras ppp)", qUtf8Printable(why));
            choose("ppp", why);
            return std::make_unique<PppRasApi>();
        }
        const QDBusConnection bus = QDBusConnection::systemBus();
        if (NmRasApi::present(bus)) {
            choose("nm", QStringLiteral("NetworkManager is on the system bus"));
            return std::make_unique<NmRasApi>(bus);
        }
        choose("ppp", QStringLiteral("NetworkManager is not on the system bus"));
        return std::make_unique<PppRasApi>();
    }
    case Kind::Nm: {
        QString why;
        if (!systemBusAnswers(busAnswerMs, &why)) {
            if (error)
                *error = QStringLiteral("NetworkManager cannot be reached: %1.").arg(why);
            return nullptr;
        }
        return std::make_unique<NmRasApi>(QDBusConnection::systemBus());
    }
    case Kind::Ppp:
        return std::make_unique<PppRasApi>(argument);
#endif
    default:
        checkBackendSpec(spec, error);
        return nullptr;
    }
}

} // namespace ras
