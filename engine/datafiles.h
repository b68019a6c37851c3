// The engine's number files: model data, teacher word files (separate and combined), and what
// the engine writes (the trimmed recording and diagnostic matrices).
#pragma once

#include <string>

#include "containers.h"

namespace lumerise {

// folder + base + "_" + variable + ".dat", or folder + base + ".dat" for an empty variable.
std::string dataFileName(const std::string& folder, const std::string& base,
                         const std::string& variable);

// 1 when read, -1 when the file cannot be opened (out unchanged). "pitch" and "loud" are first
// looked up in the combined word file base + "_all.dat".
int loadVector(const std::string& folder, const std::string& base, const std::string& variable,
               Vec& out);
// Separate file only; a file that cannot be opened or holds no row raises a text naming it.
void loadMatrix(const std::string& folder, const std::string& base, const std::string& variable,
                Mat& out);
// 1 when read, -1 when the file cannot be opened. "phoneme" and "formants_2" are first looked up
// in the combined word file.
int loadIntMatrix(const std::string& folder, const std::string& base, const std::string& variable,
                  IMat& out);
// variable + "_DP" as a Mat, then variable + "_INT" as an IMat.
void loadPair(const std::string& folder, const std::string& base, const std::string& variable,
              Mat& out, IMat& codes);
// folder + base + "_" + variable + "_" + P + ".dat", file row r to plane r mod P, row r div P.
void load3D(const std::string& folder, const std::string& base, const std::string& variable,
            int planes, Mat3D& out);
int load3DInt(const std::string& folder, const std::string& base, const std::string& variable,
              int planes, IMat3D& out);

// 16-bit mono PCM with a 44-byte header; samples in -1..1. False when the file cannot be opened.
bool writeWave(const Vec& samples, double sampleRate, const std::string& path);
// Each row as " v v v" of truncated integers and a line break.
void writeMatrixText(const std::string& path, const Mat& m);

}  // namespace lumerise
