// Text block lists, the tip of the day window, the promotion texts and the about box.
#include "links.h"
#include "promotion.h"
#include "testsupport.h"
#include "textblocklist.h"
#include "tipcycle.h"
#include "uabout.h"
#include "utip.h"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

namespace {

TextBlockList parse(const QByteArray& content)
{
    TextBlockList list;
    list.lines = textBlockLines(content);
    buildTextBlocks(list, list.lines);
    return list;
}

// Converts each UTF-8 literal to a QString, giving a short way to write expected lists.
QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// Builds a list straight from ready texts, with no parsing. last is the index of the final text,
// so three texts give 2 and an empty list gives -1.
TextBlockList listOf(const QStringList& texts)
{
    TextBlockList list;
    list.texts = texts;
    list.last = int(texts.size()) - 1;
    return list;
}

// Looks up a tool button by object name. It returns null if the window has no such child, and the
// click or text call that follows would then crash the test.
QToolButton* button(QWidget& window, const char* name)
{
    return window.findChild<QToolButton*>(QString::fromLatin1(name));
}

} // namespace

class TestTips : public QObject {
    Q_OBJECT

private slots:
    // init gives each test its own working directory and cleanup drops it. A config file written
    // by one test, such as config/tip.cfg, is therefore absent in the next.
    void init() { m_dir = std::make_unique<TempWorkdir>(); }
    void cleanup() { m_dir.reset(); }

    void workedExample()
    {
        // Traced: "text A" and "text B" form the first text up to the first "#". The empty line is
        // dropped and "text C" forms the second text. The two adjacent "#" lines close an empty
        // third entry, and "text D" has no closing "#", so it is dropped.
        const TextBlockList list = parse("text A\ntext B\n#\n\ntext C\n#\n#\ntext D\n");
        QCOMPARE(list.texts, QStringList({QStringLiteral("text A\ntext B\n"),
                                          QStringLiteral("text C\n"), QString()}));
        QCOMPARE(list.last, 2);
        // The line list keeps all eight lines, including the empty one and the trailing "text D",
        // even though the texts skip them.
        QCOMPARE(list.lines.size(), 8);
        // Turning every LF into CR LF or into a bare CR must give identical lines and texts.
        for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\r")}) {
            const TextBlockList other =
                parse(QByteArray("text A\ntext B\n#\n\ntext C\n#\n#\ntext D\n").replace("\n", end));
            QCOMPARE(other.lines, list.lines);
            QCOMPARE(other.texts, list.texts);
        }
    }

    void blocksFromBytes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("last");
        const QStringList ab{QStringLiteral("a\nb\n"), QStringLiteral("c\n")};
        QTest::newRow("LF") << QByteArray("a\nb\n#\nc\n#\n") << ab << 1;
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n#\r\nc\r\n#\r\n") << ab << 1;
        QTest::newRow("CR") << QByteArray("a\rb\r#\rc\r#\r") << ab << 1;
        QTest::newRow("mixed, last line without end") << QByteArray("a\r\nb\r#\nc\n#") << ab << 1;
        // "\n\r" is not read as one line end. It yields a, an empty line, then b, and because the
        // empty line vanishes the result matches the plain case.
        QTest::newRow("LF CR is two line ends") << QByteArray("a\n\rb\n#\nc\n#\n") << ab << 1;
        QTest::newRow("empty lines vanish")
            << QByteArray("\n\na\n\r\n\rb\n#\n\nc\n\n#\n\n") << ab << 1;
        // Everything after the zero byte is ignored, including its two "#" lines, so only the
        // first two texts survive.
        QTest::newRow("zero byte ends the text")
            << QByteArray("a\nb\n#\nc\n#\n") + QByteArray("\0#\n#\n", 5) << ab << 1;
        // The zero byte cuts the file inside "xy". That line then has no closing "#", so only
        // "a\n" remains and last is 0.
        QTest::newRow("zero byte inside a line")
            << QByteArray("a\n#\nxy", 6) + QByteArray("\0z\n#\n", 5) << strings({"a\n"}) << 0;
        // Only a line made of exactly one "#" separates texts. "# " and " #" are kept as text,
        // spaces included.
        QTest::newRow("hash with spaces is text")
            << QByteArray("# \n #\n#\n") << strings({"# \n #\n"}) << 0;
        QTest::newRow("hash inside text is text")
            << QByteArray("##\n#x\n#\n") << strings({"##\n#x\n"}) << 0;
        QTest::newRow("spaces kept, a line of spaces is text")
            << QByteArray("  lead\ntrail  \n   \n#\n") << strings({"  lead\ntrail  \n   \n"}) << 0;
        QTest::newRow("text after the last hash dropped")
            << QByteArray("a\n#\nlost\nlost too") << strings({"a\n"}) << 0;
        // A "#" at the very start closes an empty first text, so "a\n" lands at index 1.
        QTest::newRow("leading hash gives an empty entry")
            << QByteArray("#\na\n#\n") << QStringList{QString(), QStringLiteral("a\n")} << 1;
        // With no separator the list stays empty, and last is 0 here rather than -1.
        QTest::newRow("no hash, no entries") << QByteArray("a\nb\n") << QStringList() << 0;
        QTest::newRow("empty file") << QByteArray() << QStringList() << 0;
        QTest::newRow("only a zero byte") << QByteArray("\0#\n", 3) << QStringList() << 0;
    }
    void blocksFromBytes()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, texts);
        QFETCH(int, last);
        const TextBlockList list = parse(content);
        QCOMPARE(list.texts, texts);
        QCOMPARE(list.last, last);
    }

    void loadWithoutHashKeepsTheOldEntries()
    {
        TextBlockList list = parse("old 1\n#\nold 2\n#\n");
        writeFile(QStringLiteral("config/new.cfg"), "new text without a separator\n");
        // Loading reports success even though the file has no "#".
        QVERIFY(loadTextBlockFile(list, QStringLiteral("config/new.cfg"), IgnoredError{}));
        // The new file's lines replace the old ones. texts and last keep the earlier parse,
        // because the new lines form no block.
        QCOMPARE(list.lines, strings({"new text without a separator"}));
        QCOMPARE(list.texts, strings({"old 1\n", "old 2\n"}));
        QCOMPARE(list.last, 1);
    }

    // A huge file is read only so far: whole lines within the first megabyte, and no more
    // than the first ten thousand texts.
    void hugeFilesAreReadOnlySoFar_data()
    {
        // For the long case, 997 x's plus "\n#\n" make 1000 bytes. 1048576 / 1000 = 1048.576, so
        // 1048 whole blocks fit, and the partial 1049th is dropped together with its "#".
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("texts");
        QTest::addColumn<QString>("lastText");
        // 20-byte blocks: 52428 whole blocks fit a megabyte, more than the texts allowed.
        QTest::newRow("many short texts") << QByteArray("a text of 15 byt\n#\n") << maxTexts
                                          << QStringLiteral("a text of 15 byt\n");
        // 1000-byte blocks: the megabyte ends inside block 1049.
        QTest::newRow("long texts") << QByteArray(997, 'x') + "\n#\n"
                                    << 1048 << QString(997, QLatin1Char('x')) + u'\n';
    }
    void hugeFilesAreReadOnlySoFar()
    {
        QFETCH(QByteArray, block);
        QFETCH(int, texts);
        QFETCH(QString, lastText);
        // Repeats the block until the file holds about three megabytes, so each case passes its
        // limit; for 1000-byte blocks that is 3145 blocks.
        writeFile(QStringLiteral("config/huge.cfg"),
                  block.repeated(3 * 1024 * 1024 / block.size()));
        TextBlockList list;
        QVERIFY(loadTextBlockFile(list, QStringLiteral("config/huge.cfg"), IgnoredError{}));
        QCOMPARE(list.texts.size(), texts);
        QCOMPARE(list.last, texts - 1);
        // The final kept text must be whole, which shows the cut never keeps a partial block.
        QCOMPARE(list.texts.constLast(), lastText);
    }

    void missingFileIsReportedAndChangesNothing()
    {
        TextBlockList list = parse("kept\n#\n");
        QString error;
        // A failed open returns false and writes a message into error.
        QVERIFY(!loadTextBlockFile(list, QStringLiteral("config/none.cfg"), error));
        // The message must start with the absolute path in quotes followed by ". ". The expected
        // path is built from the current directory, where the relative path is resolved.
        QVERIFY2(
            error.startsWith(QStringLiteral("Cannot open file \"") +
                             QDir::current().absoluteFilePath(QStringLiteral("config/none.cfg")) +
                             QStringLiteral("\". ")),
            qPrintable(error));
        QVERIFY(error.size() > error.indexOf(QStringLiteral("\". ")) + 3); // the system's reason
        // The earlier texts stay untouched after the failure.
        QCOMPARE(list.texts, strings({"kept\n"}));
    }

    void stepsWrapAround_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("steps"); // n = next, p = previous
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("next past the last")
            << 3 << QStringLiteral("nnnn") << QList<int>{1, 2, 0, 1};
        QTest::newRow("previous past the first")
            << 3 << QStringLiteral("ppp") << QList<int>{2, 1, 0};
        QTest::newRow("back and forth") << 3 << QStringLiteral("pn") << QList<int>{2, 0};
        QTest::newRow("one entry") << 1 << QStringLiteral("npnp") << QList<int>{0, 0, 0, 0};
        QTest::newRow("empty list") << 0 << QStringLiteral("npnp") << QList<int>{0, 0, 0, 0};
    }
    void stepsWrapAround()
    {
        QFETCH(int, entries);
        QFETCH(QString, steps);
        QFETCH(QList<int>, shown);
        QStringList texts;
        for (int i = 0; i < entries; ++i)
            texts << QStringLiteral("tip %1\n").arg(i);
        const TextBlockList list = listOf(texts);
        // The rows show the cycle starting at index 0, with next moving forward and previous
        // backward, both wrapping at the ends.
        TipCycle cycle(list);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            steps[i] == QLatin1Char('n') ? cycle.next() : cycle.previous();
            QCOMPARE(cycle.index(), shown[i]);
            // texts.value returns an empty string for an out-of-range index. For an empty list the
            // expected text is therefore empty while the index stays 0.
            QCOMPARE(cycle.text(), texts.value(shown[i]));
        }
    }

    void randomPickIsTheFifthDraw()
    {
        const TextBlockList list = listOf(strings({"a", "b", "c", "d", "e", "f", "g"}));
        // The same cycle is reused across seeds, so each pick must set the index no matter where
        // it was.
        TipCycle cycle(list);
        for (quint32 seed : {1u, 42u, 20261211u}) {
            // A second generator with the same seed replays the expected sequence. The test draws
            // five values in 0..6 and keeps the last one, which is where pickRandom must land.
            QRandomGenerator expected(seed);
            int fifth = -1;
            for (int i = 0; i < 5; ++i)
                fifth = int(expected.bounded(7));
            QRandomGenerator random(seed);
            cycle.pickRandom(random);
            QCOMPARE(cycle.index(), fifth);
        }
        // With no texts, picking leaves index 0 and an empty text.
        const TextBlockList empty;
        TipCycle none(empty);
        QRandomGenerator random(7);
        none.pickRandom(random);
        QCOMPARE(none.index(), 0);
        QCOMPARE(none.text(), QString());
    }

    void tipWindowLayout()
    {
        writeFile(QStringLiteral("config/tip.cfg"), "only tip\n#\n");
        TFtip tip;
        QCOMPARE(tip.windowTitle(), QStringLiteral("Tip of the day"));
        QVERIFY(tip.windowFlags() & Qt::Tool);
        // The window has a fixed size and fixed label geometry, and Label2 shows its placeholder
        // caption until a tip is shown.
        QCOMPARE(tip.size(), QSize(385, 259));
        QCOMPARE(tip.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                 QStringLiteral("Did You know ?"));
        QCOMPARE(tip.Label2->text(), QStringLiteral("Label2"));
        QCOMPARE(tip.Label2->geometry(), QRect(61, 48, 300, 129));
        QVERIFY(tip.Label2->wordWrap());
        QCOMPARE(button(tip, "SpeedButton1")->text(), QStringLiteral("Next tip      >>"));
        QCOMPARE(button(tip, "SpeedButton2")->text(), QStringLiteral("<< Previous tip"));
        QCOMPARE(button(tip, "SpeedButton3")->text(), QStringLiteral("Close"));
        QCOMPARE(tip.CheckBox1->text(), QStringLiteral("Show Tip of the day on startup"));
        QVERIFY(!tip.CheckBox1->isChecked());
        // The captions fit their fixed places in the window's font.
        for (const char* name : {"SpeedButton1", "SpeedButton2", "SpeedButton3"}) {
            QToolButton* b = button(tip, name);
            // The 4 pixels leave room for the button's frame, so a caption needing the full width
            // fails.
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= b->width() - 4, name);
        }
        auto* heading = tip.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(heading->fontMetrics().horizontalAdvance(heading->text()) <= heading->width());
    }

    void tipWindowShowsAndSteps()
    {
        writeFile(QStringLiteral("config/tip.cfg"), "first\n#\nsecond\n#\nthird\n#\n");
        TFtip tip;
        // popUp picks one of the three tips at random, so the test checks a range and then steps
        // relative to it.
        tip.popUp();
        const int shown = tip.TipIndex();
        QVERIFY(shown >= 0 && shown <= 2);
        QCOMPARE(tip.Label2->text(), tip.tips().texts[shown]);

        button(tip, "SpeedButton1")->click();
        // Worked case from shown = 2: next gives 0, then two previous give 2 and then 1, which is
        // (2 + 2) % 3.
        QCOMPARE(tip.TipIndex(), (shown + 1) % 3);
        button(tip, "SpeedButton2")->click();
        button(tip, "SpeedButton2")->click();
        QCOMPARE(tip.TipIndex(), (shown + 2) % 3);
        QCOMPARE(tip.Label2->text(), tip.tips().texts[(shown + 2) % 3]);

        // Asked again while open: the same tip stays.
        const QString onShow = tip.Label2->text();
        tip.popUp();
        QCOMPARE(tip.Label2->text(), onShow);
    }

    void missingTipFileIsReportedAndTheWindowStillWorks()
    {
        // The constructor loads config/tip.cfg, which the fresh directory lacks, and reports
        // exactly one message through the prompter.
        ScriptedPrompter prompter;
        TFtip tip(&prompter);
        QCOMPARE(prompter.messages.size(), 1);
        QVERIFY(prompter.messages[0].startsWith(QStringLiteral("Cannot open file \"")));
        QVERIFY(prompter.messages[0].contains(QStringLiteral("config/tip.cfg")));
        tip.popUp();
        QCOMPARE(tip.Label2->text(), QString());
        // Stepping through an empty list must not fail, and it keeps index 0.
        tip.SpeedButton1Click();
        tip.SpeedButton2Click();
        QCOMPARE(tip.TipIndex(), 0);
        QCOMPARE(tip.Label2->text(), QString());
    }

    void closeStoresTheSettings()
    {
        writeFile(QStringLiteral("config/tip.cfg"), "a\n#\n");
        ScriptedPrompter prompter;
        TFtip tip(&prompter);
        int saves = 0;
        bool saveWorks = false;
        // Replacing saveSettings lets the test count calls and force a failure. The callback fills
        // error and returns false until saveWorks is set.
        tip.saveSettings = [&](QString& error) {
            ++saves;
            if (!saveWorks)
                error = QStringLiteral("Unable to write to config/config.ini");
            return saveWorks;
        };
        tip.popUp();
        button(tip, "SpeedButton3")->click();
        QCOMPARE(saves, 1);
        QVERIFY(tip.isVisible()); // a failed save keeps the window open
        QCOMPARE(prompter.messages, strings({"Unable to write to config/config.ini"}));

        saveWorks = true;
        button(tip, "SpeedButton3")->click();
        QCOMPARE(saves, 2);
        QVERIFY(!tip.isVisible());

        tip.popUp();
        // Closing through close() skips saveSettings, so the count stays at 2.
        tip.close(); // the close box stores nothing
        QCOMPARE(saves, 2);
        QVERIFY(!tip.isVisible());
    }

    void promotionTextIsFixed()
    {
        const QString text = promotionText();
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 6);
        // Line ends are LF only, so splitting on '\n' gives exactly six lines.
        QVERIFY(!text.contains(QLatin1Char('\r')));
        QCOMPARE(lines[0], QStringLiteral("Plese try Linkgauge for more feature such as"));
        QCOMPARE(lines[1],
                 QStringLiteral("-Support Dial up,DSL,Ethernet,ISDN,and other network device"));
        QCOMPARE(lines[4], QStringLiteral("-Sort report base on date"));
        // The last line pads with 62 spaces before the download text.
        QCOMPARE(lines[5], QStringLiteral("-Bandwidth meter") + QString(62, QLatin1Char(' ')) +
                               QStringLiteral("click here to download"));
    }

    void promotionsRotateAndSurviveReloads()
    {
        const QString file = QStringLiteral("config/iklan.cfg");
        Promotions promotions;
        // A missing file leaves the list empty, and nextPromotion then returns no value.
        loadPromotions(promotions, file); // no file yet
        QCOMPARE(nextPromotion(promotions), std::nullopt);

        writeFile(file, "p0\n#\np1\n#\np2\n#\n");
        loadPromotions(promotions, file);
        // The first call after loading returns p1, not p0, because nextPromotion advances the
        // index before reading.
        QCOMPARE(nextPromotion(promotions), std::optional<QString>(QStringLiteral("p1\n")));
        QCOMPARE(nextPromotion(promotions), std::optional<QString>(QStringLiteral("p2\n")));
        QCOMPARE(promotions.PromoIndex, 2);

        // No "#": the old entries and the index stay.
        writeFile(file, "broken\n");
        loadPromotions(promotions, file);
        QCOMPARE(promotions.list.last, 2);
        QCOMPARE(promotions.PromoIndex, 2);
        // With the index at last, the next call wraps to 0.
        QCOMPARE(nextPromotion(promotions), std::optional<QString>(QStringLiteral("p0\n")));
        QCOMPARE(nextPromotion(promotions), std::optional<QString>(QStringLiteral("p1\n")));
        QCOMPARE(nextPromotion(promotions), std::optional<QString>(QStringLiteral("p2\n")));

        // Fewer entries while the index points past them: the next tick shows entry 0.
        writeFile(file, "q0\n#\nq1\n#\n");
        loadPromotions(promotions, file);
        // Reloading keeps PromoIndex 2 even though only indexes 0 and 1 now exist. The next call
        // wraps to 0 instead of reading past the end.
        QCOMPARE(promotions.PromoIndex, 2);
        QCOMPARE(nextPromotion(promotions), std::optional<QString>(QStringLiteral("q0\n")));

        // One entry: every tick shows it.
        writeFile(file, "only\n#\n");
        loadPromotions(promotions, file);
        for (int tick = 0; tick < 3; ++tick)
            QCOMPARE(nextPromotion(promotions), std::optional<QString>(QStringLiteral("only\n")));

        // A file that has gone keeps what was loaded.
        QFile::remove(file);
        // Loading a removed file leaves the single loaded entry in place.
        loadPromotions(promotions, file);
        QCOMPARE(nextPromotion(promotions), std::optional<QString>(QStringLiteral("only\n")));
    }

    void shippedFilesHoldEntries()
    {
        for (const char* name : {"config/tip.cfg", "config/iklan.cfg"}) {
            TextBlockList list;
            // Reads the shipped files from the source tree through DIALTALLY_SOURCE_DIR, not from
            // the temporary directory.
            QVERIFY(loadTextBlockFile(
                list, QStringLiteral(DIALTALLY_SOURCE_DIR "/") + QString::fromLatin1(name),
                IgnoredError{}));
            QVERIFY2(list.texts.size() >= 3, name);
            // Each entry must hold something other than whitespace.
            for (const QString& text : std::as_const(list.texts))
                QVERIFY2(!text.trimmed().isEmpty(), name);
        }
    }

    void aboutBox()
    {
        QWidget owner;
        TFabout about(&owner);
        QStringList opened;
        // Replacing openUrl records the link instead of opening a browser.
        about.openUrl = [&](const QString& url) { opened << url; };
        QCOMPARE(about.windowTitle(), QStringLiteral("Fabout"));
        QCOMPARE(about.size(), QSize(363, 237));
        QVERIFY(!(about.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(about.windowFlags() & Qt::WindowMaximizeButtonHint));
        const QList<std::pair<const char*, QString>> labels = {
            {"Label1", QStringLiteral("Dialtally")},
            {"Label11", QStringLiteral("Version        :")},
            {"Label14", QStringLiteral("2.1")},
            {"Label4", QStringLiteral("go to      :")},
            {"Label5", links::siteBase()},
            {"Label6", QStringLiteral("for update information")},
            {"Label19", QStringLiteral("email support     :")},
            {"Label20", links::supportEmail()},
            {"Label21", QStringLiteral("phone support   :")},
            {"Label22", links::supportPhone()}};
        for (const auto& [name, text] : labels) {
            auto* label = about.findChild<QLabel*>(QString::fromLatin1(name));
            QVERIFY2(label, name);
            QCOMPARE(label->text(), text);
        }
        QVERIFY(links::siteBase().startsWith(QStringLiteral("http://")));
        QVERIFY(links::siteBase().endsWith(QStringLiteral(".example")));
        QVERIFY(links::supportEmail().endsWith(QStringLiteral(".example")));

        about.Label5Click();
        QCOMPARE(opened, QStringList{links::siteBase()});
        // The email label does not go through openUrl. UrlCatcher catches its mailto link, so
        // opened stays at one entry.
        UrlCatcher mail({QStringLiteral("mailto")});
        QTest::mouseClick(about.findChild<QLabel*>(QStringLiteral("Label20")), Qt::LeftButton);
        QCOMPARE(mail.opened, QList<QUrl>{QUrl(QStringLiteral("mailto:") + links::supportEmail())});
        QCOMPARE(opened.size(), 1);

        QVERIFY(!about.isVisible());
        about.about2Click();
        QVERIFY(about.isVisible());
        // Calling about2Click while the box is shown reuses the same box, and the owner still has
        // one TFabout child.
        about.about2Click(); // already shown: the same box, still shown
        QVERIFY(about.isVisible());
        QCOMPARE(owner.findChildren<TFabout*>().size(), 1);
        // The button named SpeedButton1 hides the box without destroying it, so about2Click can
        // show it again.
        button(about, "SpeedButton1")->click();
        QVERIFY(!about.isVisible());
        about.about2Click();
        QVERIFY(about.isVisible());
        about.close(); // the close box hides it as well
        QVERIFY(!about.isVisible());
    }

private:
    // Lives for exactly one test and is null between tests.
    std::unique_ptr<TempWorkdir> m_dir;
};

QTEST_MAIN(TestTips)
#include "tst_tips.moc"
