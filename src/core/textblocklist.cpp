/*
 * Loads a text block file: reads at most one byte past maxTextFileBytes, cuts an oversize read
 * back to its last line end, splits it into lines and groups those into blocks, keeping at most
 * maxTexts. The splitting and grouping functions also work on their own for content that is
 * already in memory.
 */
#include "textblocklist.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

QStringList textBlockLines(const QByteArray& content)
{
    // Only the text before the first zero byte is read.
    const qsizetype nul = content.indexOf('\0');
    const QByteArray text = nul >= 0 ? content.left(nul) : content;
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        lines << QString::fromUtf8(text.constData() + start, i - start);
        // CR LF is one line end: "a\r\nb" gives "a", "b", while "a\r\rb" gives "a", "", "b".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A last line with no line end still counts, and a final line end adds no empty line.
    if (start < text.size())
        lines << QString::fromUtf8(text.constData() + start, text.size() - start);
    return lines;
}

void buildTextBlocks(TextBlockList& list, const QStringList& lines)
{
    QStringList texts;
    QString collected;
    bool closed = false;
    for (const QString& line : lines) {
        // Only an exact "#" closes a block, so "# " is text. Lines "a", "b", "#" give the block
        // "a\nb\n".
        if (line == QStringLiteral("#")) {
            texts << collected;
            collected.clear();
            closed = true;
        } else if (!line.isEmpty()) {
            collected += line + QLatin1Char('\n');
        }
    }
    // Lines collected after the last "#" are never appended, so they are dropped.
    if (closed) {
        list.texts = texts;
        list.last = int(texts.size()) - 1;
    }
}

bool loadTextBlockFile(TextBlockList& list, const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open file \"%1\". %2")
                    .arg(QFileInfo(path).absoluteFilePath(), file.errorString());
        return false;
    }
    // Tips and promotions are a few short texts; a huge file is someone's mistake and must
    // not cost the program its memory or its rhythm.
    QByteArray content = file.read(maxTextFileBytes + 1);
    const QString shown = QFileInfo(path).absoluteFilePath();
    if (content.size() > maxTextFileBytes) {
        content.truncate(maxTextFileBytes);
        // Whole lines only.
        const qsizetype end = std::max(content.lastIndexOf('\n'), content.lastIndexOf('\r'));
        // With no line end in the kept bytes, nothing is kept.
        content.truncate(end >= 0 ? end + 1 : 0);
        std::fprintf(stderr, "dialtally: only the first %lld bytes of %s are read\n",
                     static_cast<long long>(maxTextFileBytes), qUtf8Printable(shown));
    }
    list.lines = textBlockLines(content);
    buildTextBlocks(list, list.lines);
    // Only the texts are capped; list.lines keeps every line read.
    if (list.texts.size() > maxTexts) {
        list.texts.resize(maxTexts);
        list.last = maxTexts - 1;
        std::fprintf(stderr, "dialtally: only the first %d texts of %s are used\n", maxTexts,
                     qUtf8Printable(shown));
    }
    return true;
}
