#include "pdftools/pdftools.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace pdftools {

namespace {

// Fixed file names in the shared temporary folder could be planted or redirected by another user,
// and two running instances would read each other's pages: every run gets a folder of its own.
QTemporaryDir &runFolder()
{
    static QTemporaryDir dir(
        QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/scindex-XXXXXX"));
    return dir;
}

} // namespace

QString applicationFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString toolFolderFor(const QString &appFolder)
{
    // A build folder and an unpacked package hold the tools beside the app; an installed one keeps
    // them in ../lib/scindex, relative to the app so an unpacked package works anywhere.
    if (QFileInfo(appFolder + QStringLiteral("/pagescope")).isExecutable())
        return appFolder;
    const QString installed = QDir::cleanPath(appFolder + QStringLiteral("/../lib/scindex"));
    if (QFileInfo(installed + QStringLiteral("/pagescope")).isExecutable())
        return installed;
    return appFolder;
}

QString toolFolder()
{
    return toolFolderFor(applicationFolder());
}

QString pagescopePath()
{
    return toolFolder() + QStringLiteral("/pagescope");
}

QString docsmithPath()
{
    return toolFolder() + QStringLiteral("/docsmith");
}

QString temporaryFolder()
{
    QTemporaryDir &dir = runFolder();
    if (dir.isValid())
        return dir.path();
    // Without a private folder the tools still get a place to write; the failure is logged once.
    static const bool logged = [] {
        qWarning().noquote() << "Cannot create a private temporary folder:" << runFolder().errorString();
        return true;
    }();
    Q_UNUSED(logged);
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

QString infoFilePath()
{
    return temporaryFolder() + QStringLiteral("/fileinfo.txt");
}

QString renderName()
{
    return temporaryFolder() + QStringLiteral("/text.xml");
}

QString renderImage()
{
    return pageFile(renderName(), 1, QStringLiteral("png"));
}

QString renderLayout()
{
    return pageFile(renderName(), 1, QStringLiteral("htm"));
}

QString pageFile(const QString &outputName, int k, const QString &suffix)
{
    QString base = outputName;
    if (base.endsWith(QStringLiteral(".xml")))
        base.chop(4);
    return base + QStringLiteral("_pg_") + QString::asprintf("%04d", k) + QLatin1Char('.') + suffix;
}

QStringList pageCountArguments(const QString &pdf, const QString &infoFile)
{
    return { pdf, QStringLiteral("-getinfo"), QStringLiteral("-outfile"), infoFile };
}

QStringList layoutArguments(const QString &pdf, const QString &outputName)
{
    return { QStringLiteral("-htmlformat"), pdf, outputName };
}

QStringList renderArguments(const QString &pdf, int page, const QString &outputName)
{
    QStringList arguments { QStringLiteral("-htmlformat") };
    if (page != 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << pdf << outputName;
    return arguments;
}

QStringList withOcr(QStringList arguments, const QString &mode, const QString &languages, const QRect &area)
{
    QStringList ocr { QStringLiteral("-ocr"), mode, QStringLiteral("-ocr-lang"), languages };
    if (!area.isEmpty())
        ocr << QStringLiteral("-ocr-area")
            << QStringLiteral("%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    const qsizetype at = arguments.indexOf(QStringLiteral("-htmlformat"));
    for (qsizetype i = 0; i < ocr.size(); ++i)
        arguments.insert(at + 1 + i, ocr.at(i));
    return arguments;
}

} // namespace pdftools
