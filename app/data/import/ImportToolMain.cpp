#include <QCoreApplication>

#include <cstdio>

#include "ImportTool.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    return runImportTool(args, stdout, stderr);
}
