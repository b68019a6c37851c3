// Writes the tiny test model set into the folder given as the first argument (ending in a
// separator), for the C program's test of the library boundary.
#include <cstdio>
#include <exception>
#include <string>

#include "testmodels.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <model folder/>\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    if (!root.empty() && root.back() != '/') root += '/';
    try {
        lumerise::writeTestModels(root);
        lumerise::writeTeacherWord(root, "Torvin", "ship", lumerise::sampleTeacherWord(),
                                   lumerise::WordFiles::Both);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
