/*
 * Keeps rows that wait to be written to the log in a JSON file beside it, or failing that in a
 * per-log file under a state folder. keep seals each record with a SHA-256 checksum and writes the
 * whole list at once. load reads both files and returns only rows whose checksum matches and whose
 * values are plausible, and moves a damaged file aside. Paths that load found unsafe or could not
 * move go into m_keptAsTheyAre, and keep and clear leave them untouched. A .reserve file of zero
 * bytes holds disk room that keep may give up when ending.
 */
#include "pendingstore.h"

#include "besidefile.h"
#include "storeddate.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The key in each record that holds its checksum; sealed removes it before hashing, so the value
// never covers itself.
const QString checkKey = QStringLiteral("check");

// More than any number of rows that wait: a file that holds more is not theirs.
constexpr qint64 largestFile = 64 << 20;

} // namespace

PendingStore::PendingStore(const QString& logPath, const QString& stateFolder)
    : m_primary(logPath + QStringLiteral(".pending"))
    , m_reserve(logPath + QStringLiteral(".reserve"))
{
    // With no state folder, m_fallback stays empty and keep, clear and load use only the file
    // beside the log.
    if (!stateFolder.isEmpty()) {
        // One name per log: the folder may serve the logs of several data folders.
        const QByteArray key = QCryptographicHash::hash(
            QFileInfo(logPath).absoluteFilePath().toUtf8(), QCryptographicHash::Sha256);
        // The first 16 hex digits of the hash of the absolute path name the file, so one log
        // reached by different relative paths maps to one file.
        m_fallback = QDir(stateFolder)
                         .filePath(QStringLiteral("pending-%1.json")
                                       .arg(QString::fromLatin1(key.toHex().left(16))));
    }
}

QString PendingStore::defaultStateFolder()
{
    // An unset or empty XDG_STATE_HOME falls back to the XDG default under the home folder.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/dialtally");
}

void PendingStore::reserve() const
{
    QString error;
    // Nothing is written when the path has a problem or the file already holds reservedBytes; a
    // failed write is not reported.
    if (!besideFileProblem(m_reserve).isEmpty() || QFileInfo(m_reserve).size() >= reservedBytes)
        return;
    writeBesideFile(m_reserve, QByteArray(reservedBytes, '\0'), error); // real blocks, not a hole
}

bool PendingStore::keep(const QList<QJsonObject>& records, bool ending, QString* where,
                        QString& error)
{
    QJsonArray rows;
    for (const QJsonObject& record : records)
        rows.append(sealed(record));
    // The document holds every record passed, so each keep stands for the whole waiting list.
    const QByteArray content = QJsonDocument(QJsonObject{{QStringLiteral("rows"), rows}}).toJson();
    QString why, ignored;
    // A file that load left in place is never written over; the rows go straight to the fallback.
    if (m_keptAsTheyAre.contains(m_primary)) {
        why = QStringLiteral("it holds what could not be read, and is left as it is");
    } else if (writeBesideFile(m_primary, content, why) ||
               // A full disk: the reserved room makes way for the rows.
               (ending && QFileInfo(m_reserve).isFile() && removeBesideFile(m_reserve, ignored) &&
                writeBesideFile(m_primary, content, why))) {
        *where = m_primary;
        if (!m_fallback.isEmpty() && !m_keptAsTheyAre.contains(m_fallback))
            removeBesideFile(m_fallback, ignored); // what it held is in the newer file
        return true;
    }
    QString fallbackWhy;
    // The state folder may not exist yet, so it is created first.
    if (!m_fallback.isEmpty() && !m_keptAsTheyAre.contains(m_fallback) &&
        QDir().mkpath(QFileInfo(m_fallback).path()) &&
        writeBesideFile(m_fallback, content, fallbackWhy)) {
        *where = m_fallback;
        return true;
    }
    // The error names each path tried with its reason; fallbackWhy stays empty when the fallback
    // was skipped or its folder could not be made.
    error = QStringLiteral("%1: %2").arg(m_primary, why);
    if (!m_fallback.isEmpty())
        error += QStringLiteral("; %1: %2").arg(m_fallback, fallbackWhy);
    return false;
}

// A missing file counts as cleared; the result is false only when an existing file could not be
// removed.
bool PendingStore::clear()
{
    bool cleared = true;
    QString ignored;
    for (const QString& path : {m_primary, m_fallback})
        if (!path.isEmpty() && !m_keptAsTheyAre.contains(path) && QFileInfo(path).isFile() &&
            !removeBesideFile(path, ignored))
            cleared = false;
    return cleared;
}

QList<QJsonObject> PendingStore::load(QStringList* problems)
{
    QList<QJsonObject> records;
    readFile(m_primary, &records, problems);
    if (!m_fallback.isEmpty())
        readFile(m_fallback, &records, problems);
    return records;
}

void PendingStore::readFile(const QString& path, QList<QJsonObject>* records, QStringList* problems)
{
    QString why;
    // No data and an empty reason mean there is no file.
    const std::optional<QByteArray> read = readBesideFile(path, largestFile + 1, why);
    if (!read) {
        if (why.isEmpty())
            return; // nothing waits there
        if (!besideFileProblem(path).isEmpty()) {
            // Never opened, read nor written: whoever put it there may have meant harm.
            *problems << QStringLiteral("%1 is not read: %2").arg(path, why);
            m_keptAsTheyAre.insert(path);
            return;
        }
        // The rows it may hold are not lost with it: kept aside, as a damaged file is.
        *problems << QStringLiteral("%1 cannot be read (%2)").arg(path, why);
        keepAside(path, problems);
        return;
    }
    // A file over the limit becomes empty text, which fails to parse: it is reported as damaged
    // with 0 bytes and moved aside.
    const QByteArray content = read->size() > largestFile ? QByteArray() : *read;
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parsed);
    // Valid JSON without a top-level object holding a rows array is damaged too.
    bool damaged = parsed.error != QJsonParseError::NoError ||
                   !document.object().value(QStringLiteral("rows")).isArray();
    if (damaged) {
        *problems << QStringLiteral("%1 is damaged (%2 bytes that are not the rows it keeps)")
                         .arg(path)
                         .arg(content.size());
    } else {
        for (const QJsonValue& value : document.object().value(QStringLiteral("rows")).toArray()) {
            const QJsonObject record = value.toObject();
            QString why;
            // The seal is rebuilt from the record and compared; a record without a checksum never
            // matches.
            if (record.value(checkKey).toString() != sealed(record).value(checkKey).toString())
                why = QStringLiteral("its checksum does not match");
            else
                why = implausible(record);
            if (why.isEmpty()) {
                records->append(record);
                continue;
            }
            // One bad row marks the whole file damaged, so it is moved aside after the loop, while
            // the good rows already taken are still returned.
            damaged = true;
            *problems << QStringLiteral("%1 holds a row that is left out (%2): %3")
                             .arg(path, why,
                                  QString::fromUtf8(
                                      QJsonDocument(record).toJson(QJsonDocument::Compact)));
        }
    }
    if (damaged)
        keepAside(path, problems);
}

void PendingStore::keepAside(const QString& path, QStringList* problems)
{
    // Kept aside for whoever wants to look, never deleted; the good rows go on from memory.
    const QString aside =
        path + QStringLiteral(".damaged-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss"));
    // QFile::rename does not replace an existing file, so a second damaged file within the same
    // UTC second stays where it is.
    if (QFile::rename(path, aside)) {
        *problems << QStringLiteral("%1 is kept as %2").arg(path, aside);
        return;
    }
    *problems << QStringLiteral("%1 cannot be kept aside; it is left as it is").arg(path);
    m_keptAsTheyAre.insert(path);
}

QJsonObject PendingStore::sealed(QJsonObject record)
{
    // QJsonObject keeps its keys sorted, so the compact text, and so the hash, does not depend on
    // the order the fields were inserted.
    record.remove(checkKey);
    const QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Compact);
    record.insert(
        checkKey,
        QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
    return record;
}

QString PendingStore::implausible(const QJsonObject& record)
{
    // Ten years online at once is more than any connection.
    constexpr qint64 mostSeconds = 10LL * 366 * 24 * 3600;
    // A missing or non-integer waktua reads as -1 and is rejected with the others below zero.
    const qint64 seconds = record.value(QStringLiteral("waktua")).toInteger(-1);
    if (seconds < 0 || seconds > mostSeconds)
        return QStringLiteral("%1 seconds").arg(record.value(QStringLiteral("waktua")).toDouble());
    // -1 passes, both stored and as the default for a missing counter; -2 or below is rejected.
    for (const char* counter : {"down", "up"})
        if (record.value(QLatin1String(counter)).toInteger(-1) < -1)
            return QStringLiteral("a negative traffic");
    const QString entry = record.value(QStringLiteral("entry")).toString();
    const QString tanggal = record.value(QStringLiteral("tanggal")).toString();
    if (entry.isEmpty() || tanggal.isEmpty() ||
        record.value(QStringLiteral("waktu")).toString().isEmpty())
        return QStringLiteral("no entry, date or time");
    const QString started = record.value(QStringLiteral("started")).toString();
    // The date needs to be readable only one way: a valid ISO started time, or else tanggal with
    // bulan and tahun through storedDate.
    const bool startedRead =
        !started.isEmpty() && QDateTime::fromString(started, Qt::ISODate).isValid();
    if (!startedRead && !storedDate(tanggal, record.value(QStringLiteral("bulan")).toString(),
                                    record.value(QStringLiteral("tahun")).toString())
                             .isValid())
        return QStringLiteral("the date \"%1\" cannot be read").arg(tanggal);
    // An empty text means the record is plausible.
    return {};
}
