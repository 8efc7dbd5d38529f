/*
 * Guards single running on Windows with a fixed named mutex, leaving the data folder unused. The
 * first copy to create the mutex installs a native event filter that turns the registered message
 * into activationRequested. A later copy finds the mutex existing, closes its handle and
 * broadcasts the message.
 */
#include "singleinstance.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace {

// The message a later copy posts to every top-level window; only this program answers it.
UINT showMessage()
{
    static const UINT message = RegisterWindowMessageA("dialtally.show");
    return message;
}

} // namespace

struct SingleInstance::Private : QAbstractNativeEventFilter {
    explicit Private(SingleInstance* owner)
        : q(owner)
    {}
    ~Private() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        if (mutex)
            CloseHandle(mutex);
    }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        // The signal is queued, so listeners run from the event loop rather than inside native
        // message dispatch.
        if (eventType == "windows_generic_MSG" &&
            static_cast<MSG*>(message)->message == showMessage())
            QMetaObject::invokeMethod(q, &SingleInstance::activationRequested,
                                      Qt::QueuedConnection);
        return false;
    }

    SingleInstance* q;
    HANDLE mutex = nullptr;
    QString error;
};

SingleInstance::SingleInstance(const QString&, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::errorString() const
{
    return d->error;
}

SingleInstance::Result SingleInstance::tryAcquire()
{
    d->mutex = CreateMutexA(nullptr, FALSE, "dialtally");
    if (!d->mutex) {
        d->error = QStringLiteral("the named mutex cannot be made (error %1)").arg(GetLastError());
        return Unavailable;
    }
    // CreateMutexA also returns a handle to an existing mutex, and only the last error shows that
    // this copy was not first.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(d->mutex);
        d->mutex = nullptr;
        return Running;
    }
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(d.get());
    return Acquired;
}

bool SingleInstance::notifyRunning() const
{
    // Success means only that the broadcast was posted, not that a running copy received it.
    return PostMessageA(HWND_BROADCAST, showMessage(), 0, 0) != 0;
}
