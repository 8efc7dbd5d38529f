// A bare widgets window: shows itself and waits to be measured and ended. With --poll it also
// runs a timer once a second that does nothing: the yardstick for the program's resident cost.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(519, 544);
    window.show();
    QTimer poll;
    if (QCoreApplication::arguments().contains(QStringLiteral("--poll"))) {
        QObject::connect(&poll, &QTimer::timeout, &window, [] {});
        poll.start(1000);
    }
    return QApplication::exec();
}
