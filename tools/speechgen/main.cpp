/*
 * Passes the arguments, without the program name, to runSpeechgen and exits with its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "speechgen_tool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return varnolt::speechgen::runSpeechgen(args, std::cout, std::cerr);
}
