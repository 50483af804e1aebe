// Builds the installer's application object and reports what it decided: exits with -1 when another
// instance with this file name answered, otherwise prints "listening" and serves until killed.
#include "ui/singleapplication.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    singleApplication app(argc, argv);
    if (app.isRunning())
        return -1;
    std::printf("listening\n");
    std::fflush(stdout);
    return app.exec();
}
