/*
 * Reads numbers through their text, so an unreadable value ignores the fallback.
 */
#include "engine/settings.h"

int intSetting(const QSettings &settings, const QString &key, int fallback)
{
    bool ok = false;
    const int value = settings.value(key, fallback).toString().toInt(&ok);
    return ok ? value : 0;
}
