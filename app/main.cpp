#include <QApplication>

#include "shell/StartWindow.h"
#include "version.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("varnolt");
    QApplication::setApplicationDisplayName("Varnolt");
    QApplication::setApplicationVersion(VARNOLT_VERSION);

    TfrmStart window;
    window.show();
    return app.exec();
}
