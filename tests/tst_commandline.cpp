// The command line's options are described in one place, the parser: --help, the manual page
// and the help page list the same options with the same texts.
#include "startup.h"

#include <QFile>
#include <QtTest>

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Each page holds the parser's options between its two marks; where it does not, the page
    // as it should be is written into the build folder, to be copied over the source.
    void pagesListTheParsersOptions_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("options");
        QTest::newRow("manual page")
            << QStringLiteral("packaging/dialtally.1.in")
            << QStringLiteral(".\\\" options: made from the parser\n")
            << QStringLiteral(".\\\" end of the options\n") << commandLineManual();
        QTest::newRow("help page")
            << QStringLiteral("help/commandline.html")
            << QStringLiteral("<!-- options: made from the parser -->\n")
            << QStringLiteral("<!-- end of the options -->\n") << commandLineHelpPage();
    }
    void pagesListTheParsersOptions()
    {
        QFETCH(QString, page);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, options);
        const QString text = readText(QStringLiteral(DIALTALLY_SOURCE_DIR "/") + page);
        const qsizetype from = text.indexOf(begin), to = text.indexOf(end);
        QVERIFY2(from >= 0 && to > from, qPrintable(page + QStringLiteral(" lacks its marks")));
        const QString shown = text.mid(from + begin.size(), to - from - begin.size());
        if (shown != options) {
            const QString fixed = QFileInfo(page).fileName();
            QFile out(fixed);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write((text.left(from + begin.size()) + options + text.mid(to)).toUtf8());
            QFAIL(qPrintable(QStringLiteral("%1 differs from the parser's options; the page as it "
                                            "should be is in %2")
                                 .arg(page, QFileInfo(out).absoluteFilePath())));
        }
    }

    // --help lists every option the pages list, and the Windows texts appear only on pages for
    // every platform.
    void helpListsEveryOption()
    {
        const StartupResult help =
            parseStartup({QStringLiteral("dialtally"), QStringLiteral("--help")}, {}, {});
        QVERIFY(help.helpRequested);
        for (const char* option :
             {"--ras", "--export", "--chart", "--summary", "--by", "--plan", "--status", "--log",
              "--init-log", "--machine", "--autostart", "--data"})
            QVERIFY2(help.helpText.contains(QLatin1String(option)), option);
        QVERIFY(commandLineHelpPage().contains(QLatin1String("%LOCALAPPDATA%")));
        QVERIFY(commandLineHelpPage().contains(QLatin1String("$XDG_DATA_HOME")));
#ifndef Q_OS_WIN
        QVERIFY(!help.helpText.contains(QLatin1String("%LOCALAPPDATA%")));
        QVERIFY(!help.helpText.contains(QLatin1String("win (")));
#endif
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
