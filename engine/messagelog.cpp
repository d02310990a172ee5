#include "engine/messagelog.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace messagelog {

QString logFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/scindexlog.txt");
}

QString formatLine(QtMsgType type, const QString &message)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug: ") + message;
    case QtInfoMsg:
        return QStringLiteral("Info: ") + message;
    case QtWarningMsg:
        return QStringLiteral("Warning: ") + message;
    case QtCriticalMsg:
        return QStringLiteral("Critical: ") + message;
    case QtFatalMsg:
        return QStringLiteral("Fatal: ") + message;
    }
    return message;
}

void startNewLog()
{
    // Nothing else creates the data folder; without it a fresh machine would never get a log.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    QFile::remove(logFilePath());
}

void customMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Qt 6 also sends messages from its own threads.
    static QBasicMutex mutex;
    const QString line = formatLine(type, message);
    {
        const QMutexLocker locker(&mutex);
        QFile file(logFilePath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QTextStream stream(&file);
            stream << line << '\n';
            stream.flush();
            file.close();
        }
        // A start-up failure (no display) must be readable in a terminal, not only in the log.
        if (type != QtDebugMsg && type != QtInfoMsg) {
            std::fputs(line.toLocal8Bit().constData(), stderr);
            std::fputc('\n', stderr);
            std::fflush(stderr);
        }
    }
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace messagelog
