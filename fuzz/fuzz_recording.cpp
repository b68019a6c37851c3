// varnolt-analyse's recording reader on any bytes: it reads them or refuses them with one line
// naming the file, within bounded memory and time whatever the header claims.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    varnolt::fuzz::InputFile file(data, size);
    if (!file.ok()) return 0;
    try {
        const std::vector<int16_t> samples = varnolt::tools::readRecording(file.path());
        // Never more than the longest recording at the analysis rate.
        if (samples.size() > static_cast<size_t>(varnolt::tools::kMaxRecordingSeconds *
                                                 varnolt::tools::kAnalysisRate) +
                                 1)
            std::abort();
    } catch (const varnolt::tools::RecordingError& e) {
        if (std::string(e.what()).rfind(file.path() + ": ", 0) != 0) std::abort();
    }
    return 0;
}
