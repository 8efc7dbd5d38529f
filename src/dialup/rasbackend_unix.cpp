// Linux: NetworkManager over the system bus, or pppd's interfaces read from /proc and /sys.
#include "rasbackend_platform.h"

#include "nmras.h"
#include "pppras.h"
#include "rasbackend.h"
#include "systembus.h"

#include <QDBusConnection>

namespace ras {

namespace {

// The root of a ppp:ROOT spec; empty for any other spec.
QString pppRoot(const QString& spec)
{
    const QString ppp = QStringLiteral("ppp:");
    // A bare "ppp:" gives an empty root, so isPlatformBackend rejects it; plain "ppp" is matched
    // by name instead.
    return spec.startsWith(ppp) && spec.size() > ppp.size() ? spec.mid(ppp.size()) : QString();
}

} // namespace

QString defaultBackendSpec()
{
    return QStringLiteral("auto");
}

QString backendSpecHelp()
{
    return backendSpecHelpOf(HelpPlatform::Linux);
}

bool isPlatformBackend(const QString& spec)
{
    return spec == QStringLiteral("auto") || spec == QStringLiteral("nm") ||
           spec == QStringLiteral("ppp") || !pppRoot(spec).isEmpty();
}

QString platformBackendNames()
{
    return QStringLiteral("auto, nm, ppp, ppp:ROOT");
}

std::unique_ptr<RasApi> createPlatformBackend(const QString& spec, QString& error, QString* chosen)
{
    // auto never returns null. It falls back to PppRasApi when the bus does not answer within
    // busAnswerMs or when NetworkManager is absent, and it records the reason.
    if (spec == QStringLiteral("auto")) {
        // Writes chosen only when the caller asked for it, in the form "nm (NetworkManager is on
        // the system bus)".
        auto choose = [chosen](const char* backend, const QString& why) {
            if (chosen)
                *chosen = QStringLiteral("%1 (%2)").arg(QLatin1String(backend), why);
        };
        // Nothing connects to a bus that does not answer: that would never return.
        QString why;
        if (!systemBusAnswers(busAnswerMs, why)) {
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
    // Unlike auto, nm fails with an error instead of falling back when the bus does not answer. It
    // does not check NmRasApi::present.
    if (spec == QStringLiteral("nm")) {
        QString why;
        if (!systemBusAnswers(busAnswerMs, why)) {
            error = QStringLiteral("NetworkManager cannot be reached: %1.").arg(why);
            return nullptr;
        }
        return std::make_unique<NmRasApi>(QDBusConnection::systemBus());
    }
    // The specs left here are "ppp", whose root is empty, and "ppp:ROOT".
    return std::make_unique<PppRasApi>(pppRoot(spec));
}

} // namespace ras
