#include "cli/cli.h"
#include "cli/commandline.h"
#include "engine/messagelog.h"
#include "engine/startup.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    startup::setIdentity();
    // A command needs no display, and must not empty the window's message log.
    if (cli::wantsCommandLine(argc, argv))
        return cli::run(argc, argv);

    messagelog::startNewLog();
    qInstallMessageHandler(messagelog::customMessageHandler);
    QApplication app(argc, argv);
    startup::setPluginPath();
    startup::logCurrentPath();
    MainWindow window;
    window.show();
    // What is left once the toolkit has taken its own options: files to list, as "Open with" passes them.
    QStringList files;
    for (const QString &file : cli::parseCommandLine(app.arguments().mid(1)).files)
        files.append(QFileInfo(file).absoluteFilePath());
    if (!files.isEmpty())
        window.addFiles(files);
    return app.exec();
}
