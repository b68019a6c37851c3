// varnolt-analyse: scores recordings from a shell. See usageText() for the command line.
#include <iostream>
#include <string>
#include <vector>

#include "analyse_tool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return varnolt::tools::runAnalyseTool(args, std::cout, std::cerr);
}
