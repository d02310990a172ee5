#pragma once

#include <QString>

/// Why the settings file at `path` cannot be read: it exists and is not a regular file, which would
/// block the reader (a FIFO) or never end (a device): "setting.ini is a FIFO, not a regular file".
/// Empty when it is a regular file (also through a link) or when there is none.
QString settingsFileProblem(const QString &path);

/// The path to open as `path`'s settings: `path` itself, or, when settingsFileProblem() has a reason,
/// one that reads no keys and where nothing can be written (status() becomes AccessError on sync).
QString settingsPathFor(const QString &path);
