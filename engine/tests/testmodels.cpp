/*
 * Writes small, deterministic model files and teacher-word files to disk for tests, and provides a
 * temporary folder that deletes itself. Every writer goes through matrixText, which turns a
 * per-cell function into blank-separated rows, and then through writeTextFile, which creates
 * parent folders and raises on a failed write. writeTestModels writes the shared files first, then
 * the gender files into Male/ and Female/. The gender files differ in the formant table and in the
 * G letter in some file names. A teacher word is written as four separate files, as one combined
 * file with a byte-count header, or both; both forms are built from the same section texts, so
 * they hold identical data.
 */
#include "testmodels.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "datafiles.h"
#include "errors.h"

namespace fs = std::filesystem;

namespace lumerise {

namespace {

using Cell = std::function<double(int row, int col)>;

// Values separated by blanks; every row, the last included, ends directly in a line break.
std::string matrixText(int rows, int cols, const Cell& cell) {
    std::ostringstream out;
    for (int r = 0; r < rows; ++r) {
        // The blank goes before every column except the first, so no line has a trailing blank;
        // for example, rows 1 and cols 3 give "a b c\n". Values use the stream's default
        // formatting, so 0.25 prints as "0.25" and an integer-valued cell prints without a decimal
        // point.
        for (int c = 0; c < cols; ++c) out << (c ? " " : "") << cell(r, c);
        out << '\n';
    }
    return out.str();
}

void writeMatrix(const std::string& path, int rows, int cols, const Cell& cell) {
    writeTextFile(path, matrixText(rows, cols, cell));
}

void writeVector(const std::string& path, int n, const std::function<double(int)>& value) {
    // A vector is a single row of n columns, so the row index is ignored.
    writeMatrix(path, 1, n, [&](int, int c) { return value(c); });
}

// A 3-D model of P planes x R rows: file row r is plane r mod P, row r div P.
void write3D(const std::string& path, int planes, int rows, int cols,
             const std::function<double(int plane, int row, int col)>& value) {
    // With planes 2, file row 0 is plane 0 row 0, file row 1 is plane 1 row 0, and file row 2 is
    // plane 0 row 1, for planes * rows lines in all.
    writeMatrix(path, planes * rows, cols,
                [&](int r, int c) { return value(r % planes, r / planes, c); });
}

// Pairwise discriminant models: symmetric mean and variance, k changing sign with the order.
void writeDiscriminants(const std::string& folder, const std::string& base, int classes,
                        const std::string& suffix) {
    // Mean and variance depend only on a + b, so pair (a, b) equals pair (b, a). Means lie in
    // -0.5..0.5, and variances are 1.0, 1.5 or 2.0.
    write3D(folder + base + "_WholeMeanVec" + suffix, classes, classes, 40,
            [](int a, int b, int f) { return ((a + b + f) % 11 - 5) * 0.1; });
    write3D(folder + base + "_WholeVarVec" + suffix, classes, classes, 40,
            [](int a, int b, int f) { return 1.0 + ((a + b + f) % 3) * 0.5; });
    // k(a, b) = -k(b, a), and the diagonal is all zero; for a=1, b=0, f=1 this gives 0.1 + 0.05 =
    // 0.15, and for a=0, b=1 it gives -0.15.
    write3D(folder + base + "_WholekVec" + suffix, classes, classes, 40,
            [](int a, int b, int f) { return (a - b) * 0.1 + (a == b ? 0.0 : (f % 2) * 0.05 * (a > b ? 1 : -1)); });
}

// Three statistics of one discriminant: mean, variance (never 0) and direction.
void writeMeanVarK(const std::string& folder, const std::string& base, int n,
                   const std::string& meanName, const std::string& varName,
                   const std::string& kName) {
    // Means step through 0..1.5 by 0.25, variances through 1.0..2.5, and k alternates 0.5, -0.5.
    writeVector(dataFileName(folder, base, meanName), n, [](int i) { return (i % 7) * 0.25; });
    writeVector(dataFileName(folder, base, varName), n, [](int i) { return 1.0 + (i % 4) * 0.5; });
    writeVector(dataFileName(folder, base, kName), n, [](int i) { return (i % 2 ? -0.5 : 0.5); });
}

void writeGenderModels(const std::string& folder, bool male) {
    // Appended to the gender-specific names below, so a male and a female file never share a name.
    const std::string G = male ? "M" : "F";
    const IMat formants = testFormants(male);
    writeMatrix(folder + "formants.dat", formants.nrows, formants.ncols,
                [&](int r, int c) { return formants[r][c]; });

    writeMatrix(folder + "avgFreqsArray_avgArray_DP.dat", 46, 40,
                [](int r, int c) { return ((r * 3 + c) % 13 - 6) * 0.5; });
    // Each row's phoneme code: vowels 1..10, then consonant sound 10 + c as -c.
    writeMatrix(folder + "avgFreqsArray_avgArray_INT.dat", 46, 40,
                [](int r, int) { return r < 10 ? r + 1 : -(r - 9); });
    writeMatrix(folder + "avgFreqsArrayFrict" + G + "_avgFreqsArray.dat", 40, 4,
                [](int r, int c) { return ((r + 5 * c) % 9 - 4) * 0.5; });

    writeMeanVarK(folder, "kVoicFreq" + G, 128, "MeanVec", "VarVec", "k");
    writeMeanVarK(folder, "kVoicAll" + G, 4, "MeanVec", "VarVec", "k");
    writeDiscriminants(folder, "AllDiscDataMel" + G, 46, "_46.dat");

    writeMatrix(folder + "vowelDiscDataMel_WholekVec_10.dat", 100, 40,
                [](int r, int c) { return ((r / 10) - (r % 10)) * 0.1 + (c % 3) * 0.01; });
    writeMatrix(folder + "vowelDiscDataMel_WholeVarVec_10.dat", 100, 40,
                [](int, int c) { return 1.0 + (c % 2) * 0.5; });
    writeMatrix(folder + "vowelDiscDataMel_WholeMeanVec_10.dat", 100, 40,
                [](int r, int c) { return ((r / 10 + r % 10 + c) % 9 - 4) * 0.25; });

    // Five stand-ins per consonant, each a vowel or consonant sound of the classifier.
    static const int kStandIns[9] = {1, 2, 3, -1, -2, -3, -7, -9, -13};
    // Column c of row r takes entry (r + c) mod 9, so row 0 reads 1, 2, 3, -1, -2.
    writeMatrix(folder + "ConfsDataAll_ConsConfsMat.dat", 36, 5,
                [](int r, int c) { return kStandIns[(r + c) % 9]; });
    writeMatrix(folder + "ConfsDataAll_fractMat.dat", 5, 36,
                [](int r, int c) { return ((r + c) % 10) * 0.09; });

    // Row 0 sound code + 37, row 1 neighbour code + 37, rows 2-3 template flags, then the left
    // and right templates.
    writeMatrix(folder + "BAVect" + G + "_BAVect.dat", 84, 3, [](int r, int c) {
        // Row 0 holds 36, 35, 34; row 1 holds 2, 38, 39; rows 2-3 are all 1; and the 80 template
        // rows from 4 to 83 lie in -1.5..1.5.
        if (r == 0) return 37.0 - (c + 1);
        if (r == 1) return c == 0 ? 2.0 : 37.0 + c;
        if (r < 4) return 1.0;
        return ((r + c) % 7 - 3) * 0.5;
    });
}

void writeSharedModels(const std::string& folder) {
    // Numerator {0.8, -1.6, 0.8} over denominator {1, -1.5, 0.6}.
    writeVector(folder + "hpf44K2K_Num.dat", 3, [](int i) { return i == 1 ? -1.6 : 0.8; });
    writeVector(folder + "hpf44K2K_Den.dat", 3, [](int i) { return i == 0 ? 1.0 : i == 1 ? -1.5 : 0.6; });
    // A pass-through first stage and a gentle high-pass second stage.
    writeVector(folder + "EarLoudness_YB.dat", 11, [](int i) { return i == 0 ? 1.0 : 0.0; });
    writeVector(folder + "EarLoudness_YA.dat", 11, [](int i) { return i == 0 ? 1.0 : 0.0; });
    writeVector(folder + "EarLoudness_BB.dat", 3, [](int i) { return i == 1 ? -1.94 : 0.97; });
    writeVector(folder + "EarLoudness_BA.dat", 3, [](int i) { return i == 0 ? 1.0 : i == 1 ? -1.94 : 0.94; });
    // All zeros, so this file applies no correction.
    writeVector(folder + "freqCorFine_HeadSetDiff.dat", 40, [](int) { return 0.0; });
    writeDiscriminants(folder, "frictDiscDataMel", 4, "_4.dat");

    writeMeanVarK(folder, "shChDiscr", 3, "MeanVec", "VarVec", "k");
    writeMeanVarK(folder, "bv", 40, "MeanVec", "VarVec", "k");
    writeVector(folder + "hpfSilenceFilt_Num.dat", 3, [](int i) { return i == 1 ? -1.9 : 0.95; });
    writeVector(folder + "hpfSilenceFilt_Den.dat", 3, [](int i) { return i == 0 ? 1.0 : i == 1 ? -1.9 : 0.9; });
    // ffth_var rows run 1.0..2.75, never 0, and ffth_k columns run from -0.5 to 0.5 plus 0.01 per
    // row.
    writeMatrix(folder + "ffth_mean.dat", 8, 21, [](int r, int c) { return ((r + c) % 5) * 0.5; });
    writeMatrix(folder + "ffth_var.dat", 8, 21, [](int r, int) { return 1.0 + r * 0.25; });
    writeMatrix(folder + "ffth_k.dat", 8, 21, [](int r, int c) { return (c - 10) * 0.05 + r * 0.01; });
    writeMeanVarK(folder, "ffthall", 8, "mean", "var", "k");
}

std::string numbersLine(const Vec& v) {
    return matrixText(1, v.n, [&](int, int c) { return v[c]; });
}

std::string intRowsText(const IMat& m) {
    return matrixText(m.nrows, m.ncols, [&](int r, int c) { return m[r][c]; });
}

// The formant planes interleaved row by row, as the 3-D files hold them.
std::string formantRowsText(const IMat3D& f) {
    // This is the inverse of write3D's layout: with the sample word's 2 planes and 5 rows it
    // writes 10 lines, alternating F1 and F2.
    return matrixText(f.d1 * f.d2, f.d3, [&](int r, int c) { return f[r % f.d1][r / f.d1][c]; });
}

}  // namespace

IMat testFormants(bool male) {
    static const int kF[10][2] = {{280, 2250}, {400, 1900}, {550, 1770}, {690, 1660},
                                  {640, 1190}, {710, 1100}, {590, 880},  {450, 1030},
                                  {310, 870},  {490, 1350}};
    IMat m(10, 2);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 2; ++c) m[r][c] = male ? kF[r][c] : kF[r][c] + (c ? 200 : 60);
    return m;
}

void writeTestModels(const std::string& dataRoot) {
    // dataRoot is concatenated directly, so it must already end in a separator.
    const std::string shared = dataRoot + "datafiles_dat/";
    writeSharedModels(shared);
    writeGenderModels(shared + "Male/", true);
    writeGenderModels(shared + "Female/", false);
}

TeacherWord sampleTeacherWord() {
    TeacherWord w;
    // Row 0 holds the codes, closed by -100. Row 1 holds the boundaries 0..400.
    const int phon[2][4] = {{-9, 2, -1, -100}, {0, 120, 260, 400}};
    w.phoneme = IMat(2, 4);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) w.phoneme[r][c] = phon[r][c];
    w.formants = IMat3D(2, 5, 1);
    for (int t = 0; t < 5; ++t) {
        // Over the 5 time points, F1 rises 390..410 and F2 falls 1990..1910, in a single column.
        w.formants[0][t][0] = 390 + 5 * t;
        w.formants[1][t][0] = 1990 - 20 * t;
    }
    w.loud = Vec(40);
    // The 40 loudness values cycle through 40..53.5, and the 200 pitch values below cycle through
    // 110..119.5.
    for (int i = 0; i < 40; ++i) w.loud[i] = 40.0 + (i % 10) * 1.5;
    w.pitch = Vec(200);
    for (int i = 0; i < 200; ++i) w.pitch[i] = 110.0 + (i % 20) * 0.5;
    return w;
}

std::string combinedWordText(const TeacherWord& w) {
    const std::string s1 = intRowsText(w.phoneme);
    const std::string s2 = formantRowsText(w.formants);
    const std::string s3 = numbersLine(w.loud);
    const std::string s4 = numbersLine(w.pitch);
    std::ostringstream out;
    // Counts and byte lengths of sections 1 to 3; the sections start right after the header's
    // line break and follow each other directly.
    out << w.phoneme.cells() << '\t' << s1.size() << '\t' << w.formants.cells() << '\t'
        << s2.size() << '\t' << w.loud.n << '\t' << s3.size() << '\t' << '\n';
    out << s1 << s2 << s3 << s4;
    return out.str();
}

void writeTeacherWord(const std::string& dataRoot, const std::string& voice,
                      const std::string& key, const TeacherWord& w, WordFiles files) {
    const std::string folder = dataRoot + "words_dat/" + voice + "/";
    // Separate and Both write the four files; Combined and Both write _all.dat below.
    if (files != WordFiles::Combined) {
        writeTextFile(folder + key + "_phoneme.dat", intRowsText(w.phoneme));
        writeTextFile(folder + key + "_formants_2.dat", formantRowsText(w.formants));
        writeTextFile(folder + key + "_loud.dat", numbersLine(w.loud));
        writeTextFile(folder + key + "_pitch.dat", numbersLine(w.pitch));
    }
    if (files != WordFiles::Separate) writeTextFile(folder + key + "_all.dat", combinedWordText(w));
}

void writeTextFile(const std::string& path, const std::string& text) {
    fs::path p(path);
    std::error_code ec;
    // A failure here is ignored; it surfaces as a failed stream at the check below.
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    // Binary mode keeps the line breaks byte-exact, which the combined file's byte counts rely on,
    // and trunc replaces any earlier file.
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // The check comes after close, so a failed flush is also reported.
    if (!out) raise("Cannot write test file: " + path);
}

TempDir::TempDir(const std::string& tag) {
    // The counter is static and atomic, so every attempt in the process, on any thread or
    // instance, gets a different name even when ticks are equal.
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0;; ++attempt) {
        fs::path p = fs::temp_directory_path() /
                     (tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) +
                      "_" + std::to_string(ticks % 1000000007));
        // create_directory returns false when the folder already exists, which leads to another
        // try with the next counter value; other errors throw from this overload.
        if (fs::create_directory(p)) {
            path_ = p.string() + "/";
            return;
        }
        // Up to 102 tries, attempts 0..101, are made before giving up.
        if (attempt > 100) raise("Cannot create a temporary folder: " + p.string());
    }
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace lumerise
