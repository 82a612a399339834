// Installs QuitSignals in a process of its own, says "ready", then prints the
// first quit signal it receives as "received N" and exits 0. A signal that
// ends it instead shows in its exit status.
#include "platform/posix/QuitSignals.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, [](int number) {
        std::printf("received %d\n", number);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
