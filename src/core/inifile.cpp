/*
 * Reads and writes single values in an INI file by loading it whole as byte lines and walking them
 * with small line classifiers. Section headers, comments and key lines are recognised one line at
 * a time after trimming, and names match without regard to case. A write replaces the first
 * matching key of the first matching section. Failing that, it adds the key after that section's
 * last key line, or else appends a new section at the end. The whole file is then rewritten
 * through QSaveFile.
 */
#include "inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ini {
namespace {

// The file's lines as bytes: a write changes one line and keeps every other byte for byte,
// whatever their encoding.
struct Lines {
    QList<QByteArray> lines;
    QByteArray newline = "\r\n";
};

Lines readLines(const QString& path)
{
    Lines result;
    QFile file(path);
    // A missing or unreadable file gives no lines and keeps CRLF, so a write creates the file with
    // CRLF line ends.
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QByteArray text = file.readAll();
    // LF is kept only when the file has no '\r' at all; a file mixing both is rewritten with CRLF
    // throughout.
    if (!text.contains('\r') && text.contains('\n'))
        result.newline = "\n";
    text.replace("\r\n", "\n");
    result.lines = text.split('\n');
    // Only the one empty piece after a final newline is dropped: "a\n\n" gives "a" and a blank
    // line, and a write puts back the same bytes.
    if (!result.lines.isEmpty() && result.lines.constLast().isEmpty())
        result.lines.removeLast();
    return result;
}

// The section's name when the line is a section header.
bool sectionHeader(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

bool isComment(const QString& line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

// The key's name when the line is a key line.
bool keyLine(const QString& line, QString* key, QString* value)
{
    if (isComment(line))
        return false;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // eq of 0 or -1 rejects "=x" and lines without '='. The value is everything after the first
    // '=', so "a=b=c" gives "b=c".
    if (eq <= 0)
        return false;
    *key = line.left(eq).trimmed();
    if (value)
        *value = line.mid(eq + 1).trimmed();
    return !key->isEmpty();
}

} // namespace

QString readValue(const QString& path, const QString& section, const QString& key,
                  const QString& fallback)
{
    const Lines file = readLines(path);
    bool inSection = false;
    for (const QByteArray& bytes : file.lines) {
        const QString line = QString::fromUtf8(bytes);
        QString name, k, v;
        if (sectionHeader(line, &name))
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
        else if (inSection && keyLine(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return fallback;
}

bool writeValue(const QString& path, const QString& section, const QString& key,
                const QString& value)
{
    const QFileInfo info(path);
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        return false;
    Lines file = readLines(path);
    const QByteArray entry = (key + QLatin1Char('=') + value).toUtf8();

    qsizetype sectionAt = -1, insertAt = -1;
    bool written = false;
    for (qsizetype i = 0; i < file.lines.size() && !written; ++i) {
        const QString line = QString::fromUtf8(file.lines[i]);
        QString name, k;
        if (sectionHeader(line, &name)) {
            if (sectionAt >= 0)
                break; // the section ended without the key
            if (name.compare(section, Qt::CaseInsensitive) == 0) {
                sectionAt = i;
                insertAt = i + 1;
            }
        } else if (sectionAt >= 0 && keyLine(line, &k, nullptr)) {
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                // The whole line is replaced with key=value as passed, so the key's old case and
                // spacing are not kept.
                file.lines[i] = entry;
                written = true;
            } else {
                // New keys go after the last key line, so blank lines and comments that close the
                // section stay below the new key.
                insertAt = i + 1;
            }
        }
    }
    if (!written) {
        if (sectionAt >= 0) {
            file.lines.insert(insertAt, entry);
        } else {
            file.lines << (QLatin1Char('[') + section + QLatin1Char(']')).toUtf8() << entry;
        }
    }

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Every line, the last included, ends with the file's newline. commit replaces the old file
    // only when the whole text was written.
    out.write(file.lines.join(file.newline) + file.newline);
    return out.commit();
}

} // namespace ini
