#pragma once

#include <QString>
#include <QtGlobal>

// The message log: every debug, info, warning, critical and fatal message of the process, one
// prefixed line each, in scindexlog.txt in the app's data folder. It holds one run only.
namespace messagelog {

/// Data folder + "/scindexlog.txt"; computed anew for every message.
QString logFilePath();

/// "Debug: ", "Info: ", "Warning: ", "Critical: " or "Fatal: " followed by the message.
QString formatLine(QtMsgType type, const QString &message);

/// Creates the data folder when it is missing and deletes the log of the previous run.
void startNewLog();

/// Appends the message to the log (opened, written and closed per message); warnings and worse
/// also go to standard error. A fatal message is written, then the process aborts.
void customMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

} // namespace messagelog
