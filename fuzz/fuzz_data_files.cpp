// The engine's number files (teacher word data, separate and combined, and the model files) on
// any bytes. The first byte picks the loader; the rest is the file. A damaged file is refused
// with a text naming it; an accepted phoneme matrix has boundaries the analysis can use.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "containers.h"
#include "datafiles.h"
#include "errors.h"

namespace {

namespace fs = std::filesystem;

const std::string& folder() {
    static const std::string dir = [] {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const fs::path p = base / ("varnolt-fuzz-data-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p.string() + "/";
    }();
    return dir;
}

void write(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int pick = data[0] % 8;
    ++data;
    --size;
    const std::string& dir = folder();
    for (const char* name : {"w_all.dat", "w_phoneme.dat", "w_pitch.dat", "m_x.dat", "m_x_4.dat"})
        std::remove((dir + name).c_str());
    try {
        using namespace lumerise;
        switch (pick) {
            case 0:
            case 1: {  // combined word file: phoneme matrix or formants
                write(dir + "w_all.dat", data, size);
                IMat m;
                loadIntMatrix(dir, "w", pick == 0 ? "phoneme" : "formants_2", m);
                if (pick == 0 && m.nrows >= 2)
                    for (int c = 0; c < m.ncols; ++c)
                        if (m[1][c] < 0 || (c > 0 && m[1][c] < m[1][c - 1])) std::abort();
                break;
            }
            case 2:
            case 3: {  // combined word file: pitch or loudness
                write(dir + "w_all.dat", data, size);
                Vec v;
                loadVector(dir, "w", pick == 2 ? "pitch" : "loud", v);
                break;
            }
            case 4: {  // separate phoneme file
                write(dir + "w_phoneme.dat", data, size);
                IMat m;
                loadIntMatrix(dir, "w", "phoneme", m);
                break;
            }
            case 5: {  // a model matrix
                write(dir + "m_x.dat", data, size);
                Mat m;
                loadMatrix(dir, "m", "x", m);
                break;
            }
            case 6: {  // a model matrix in planes
                write(dir + "m_x_4.dat", data, size);
                Mat3D m;
                load3D(dir, "m", "x", 4, m);
                break;
            }
            default: {  // a model vector
                write(dir + "m_x.dat", data, size);
                Vec v;
                loadVector(dir, "m", "x", v);
                break;
            }
        }
    } catch (const lumerise::EngineError& e) {
        if (std::string(e.what()).find(folder()) == std::string::npos) std::abort();
    }
    return 0;
}
