#pragma once

#include "engine/settingsfile.h"

#include <QSettings>
#include <QString>

// setting.ini in the working directory holds what the app keeps between runs. Each operation opens
// its own short-lived QSettings:  QSettings settings = openSettings();  The rules in it are read and
// written by RuleStore alone.
namespace settingkeys {
inline constexpr const char dirInput[] = "dir/input";
inline constexpr const char dirOutput[] = "dir/output";
/// The rule editor's window size, in pixels.
inline constexpr const char editorWidth[] = "ruleeditor/width";
inline constexpr const char editorHeight[] = "ruleeditor/height";
} // namespace settingkeys

inline QSettings openSettings()
{
    return QSettings(settingsPathFor(QStringLiteral("setting.ini")), QSettings::IniFormat);
}

/// An int setting: `fallback` when the key is missing, 0 when its text is not a decimal number.
int intSetting(const QSettings &settings, const QString &key, int fallback = 0);
