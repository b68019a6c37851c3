// The speech helper: a small process that forks the synthesising children for a larger one
// (speech_helper.h). Its one argument is the descriptor of its socket.
#include <cstdlib>

#include "speech_helper.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    return varnolt::speechgen::serveSpeech(std::atoi(argv[1]));
}
