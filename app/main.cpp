#include "app/messagelog.h"
#include "app/startup.h"
#include "process/process.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    startup::setIdentity();
    messagelog::startNewLog();
    qInstallMessageHandler(messagelog::customMessageHandler);
    QApplication app(argc, argv);
    startup::setPluginPath();
    startup::logCurrentPath();
    Process window;
    window.show();
    return app.exec();
}
