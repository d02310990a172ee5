#pragma once

class QCoreApplication;

namespace startup {

/// Application and organization names: they choose the data folder of the message log, so they are
/// set before the first message.
void setIdentity();

/// Puts the "Plugins" folder beside the executable's folder in front of Qt's own plug-in folders.
void setPluginPath();

/// Writes "Current path:" and the working directory as the log's first entry.
void logCurrentPath();

} // namespace startup
