// varnolt-analyse: scores recordings from a shell. See usageText() for the command line.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "analyse_tool.h"
#ifdef VARNOLT_ANALYSE_COURSE
#include "course_mode.h"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The course mode reads the program's database through its client, which only a build with
    // the program has.
    const auto end = std::find(args.begin(), args.end(), std::string("--"));
    if (std::find(args.begin(), end, std::string("--course")) != end) {
#ifdef VARNOLT_ANALYSE_COURSE
        return varnolt::tools::runCourseTool(args, std::cout, std::cerr);
#else
        std::cerr << "varnolt-analyse: this build has no course support (--course needs the "
                     "program, which was not built)\n";
        return varnolt::tools::kExitUsage;
#endif
    }
    return varnolt::tools::runAnalyseTool(args, std::cout, std::cerr);
}
