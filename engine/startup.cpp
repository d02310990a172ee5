#include "engine/startup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

namespace startup {

void setIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Scindex"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("scindex.example.org"));
    QCoreApplication::setApplicationName(QStringLiteral("Scindex"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
}

void setPluginPath()
{
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    dir.cd(QStringLiteral("Plugins"));
    // Prepended, not replacing: a system-installed Qt needs its own folders for the image formats
    // (JPEG, ICO) of the window's images.
    QCoreApplication::addLibraryPath(dir.absolutePath());
}

void logCurrentPath()
{
    qDebug().noquote() << "Current path:" << QDir::currentPath() + QLatin1Char('\n');
}

} // namespace startup
