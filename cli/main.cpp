// Program entry of morvane-cli: the command line, one command, the exit
// status.
#include "CliCommands.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.3"));
    return runCli(QCoreApplication::arguments());
}
