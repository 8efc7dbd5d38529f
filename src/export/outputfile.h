#pragma once
// Where a command writes its output (an export, a report): "-" is standard output; a path
// that is not a regular file (a FIFO, a device) is written to as it stands, never replaced; a
// regular file (or none yet) is replaced only once the whole output is written, so a failed
// run leaves the old file as it was. A folder is refused. Every write error (a full disk)
// makes the whole output fail.

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <memory>

class OutputFile {
public:
    explicit OutputFile(QString path);

    // False, with the reason in error, when the output cannot be opened.
    bool open(QString& error);
    QIODevice* device();
    // Ends the output: flushed and, for a regular file, put in place. False, with the reason
    // in error, when anything written did not arrive.
    bool commit(QString& error);
    // Ends the output without putting it in place (a regular file keeps what it held).
    void cancel();
    // Why writing failed, when it did ("cannot write FILE: No space left on device"); empty
    // while nothing failed.
    QString writeFailure();

private:
    QString failure(const QString& reason) const;

    QString m_path;
    std::unique_ptr<QSaveFile> m_replacing;
    std::unique_ptr<QFile> m_direct;
};
