/*
 * Starts a Qt core application, drops the program name from its arguments and returns
 * runImportTool's result as the exit code.
 */
#include <QCoreApplication>

#include <cstdio>

#include "ImportTool.h"

using namespace varnolt;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    return runImportTool(args, stdout, stderr);
}
