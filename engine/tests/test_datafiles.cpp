// Number files are the engine's only input besides the recording: the loaders must read exactly
// the bytes and rows the formats define, and a damaged file must end in an error text, never in
// a read past its end.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "datafiles.h"
#include "testmodels.h"

using namespace lumerise;

namespace {

// Returns the text of the EngineError that f raises, or "<no error>" when it raises none, so tests
// compare texts directly.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EngineError& e) {
        return e.what();
    }
    return "<no error>";
}

// Copies a Vec into a std::vector, so EXPECT_EQ compares whole contents and prints them on
// failure.
std::vector<double> valuesOf(const Vec& v) { return std::vector<double>(v.begin(), v.end()); }

// Turns each matrix row into its own vector, so a wrong shape or value shows the full table on
// failure.
std::vector<std::vector<int>> rowsOf(const IMat& m) {
    std::vector<std::vector<int>> rows;
    for (int r = 0; r < m.nrows; ++r) rows.emplace_back(m[r], m[r] + m.ncols);
    return rows;
}

// Reads the whole file in binary mode, so CR bytes and exact byte counts reach the writer checks
// unchanged.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets a fresh temporary folder. Its path is used both as the loaders' folder argument
// and as a prefix joined directly to file names, so it ends in a separator.
class DataFiles : public ::testing::Test {
protected:
    TempDir dir{"lumerise_datafiles"};
    std::string folder() const { return dir.path(); }
    // Rewriting the same name replaces the file, which the table-driven tests do between cases.
    void write(const std::string& name, const std::string& text) {
        writeTextFile(folder() + name, text);
    }
};

// ---------------------------------------------------------------------------------------------
// The combined word file

// The header 12, 40, 6, 20, 3, 15 puts the sixth tab at byte 15; the sections are sized so that
// each starts at the byte the header arithmetic names, with a multi-digit first value, so a
// reader that starts a byte or two late reads different numbers.
const std::string kHeader = "12\t40\t6\t20\t3\t15\t\n";
// Each later section starts at the previous start plus the previous byte length: 17 + 40 = 57, 57
// + 20 = 77, 77 + 15 = 92.
const std::string kSection1 = "11 22 33 44 55 -100\n0 10 20 300 400 500\n";  // 40 bytes
const std::string kSection2 = "570 58 59\n670 68 69\n";                      // 20 bytes
const std::string kSection3 = "77.5 78 79.125\n";                            // 15 bytes
const std::string kSection4 = "92 93 94 95\n";

// The asserts pin the fixture's layout before any loading, so a failure there points at the data,
// not at the loader.
TEST_F(DataFiles, CombinedFileSectionsStartAtTheHeaderOffsets) {
    const std::string text = kHeader + kSection1 + kSection2 + kSection3 + kSection4;
    ASSERT_EQ(kSection1.size(), 40u);
    ASSERT_EQ(kSection2.size(), 20u);
    ASSERT_EQ(kSection3.size(), 15u);
    ASSERT_EQ(text[15], '\t');
    ASSERT_EQ(text.substr(57, 3), "570");
    ASSERT_EQ(text.substr(77, 4), "77.5");
    ASSERT_EQ(text.substr(92, 2), "92");
    write("w_all.dat", text);

    IMat phon;
    // The 12 phoneme values come back in two rows of six, and a successful load returns 1.
    ASSERT_EQ(loadIntMatrix(folder(), "w", "phoneme", phon), 1);
    EXPECT_EQ(rowsOf(phon), (std::vector<std::vector<int>>{{11, 22, 33, 44, 55, -100},
                                                          {0, 10, 20, 300, 400, 500}}));

    IMat3D formants;
    // With 2 planes, the two formant rows become planes 0 and 1 of one row of three values each,
    // as d1 = 2, d2 = 1 and d3 = 3 show.
    ASSERT_EQ(load3DInt(folder(), "w", "formants", 2, formants), 1);
    ASSERT_EQ(formants.d1, 2);
    ASSERT_EQ(formants.d2, 1);
    ASSERT_EQ(formants.d3, 3);
    EXPECT_EQ(formants[0][0][0], 570);
    EXPECT_EQ(formants[0][0][2], 59);
    EXPECT_EQ(formants[1][0][0], 670);
    EXPECT_EQ(formants[1][0][2], 69);

    Vec loud;
    ASSERT_EQ(loadVector(folder(), "w", "loud", loud), 1);
    EXPECT_EQ(valuesOf(loud), (std::vector<double>{77.5, 78, 79.125}));  // stops after h4 values

    Vec pitch;
    ASSERT_EQ(loadVector(folder(), "w", "pitch", pitch), 1);
    EXPECT_EQ(valuesOf(pitch), (std::vector<double>{92, 93, 94, 95}));
}

// Files written on another system end their lines with CR LF: the header's offsets then still
// name the sections' bytes, and CR LF ends a row like LF.
TEST_F(DataFiles, CombinedFileWithCrLfLines) {
    // The header's LF is at byte 15 and the 10-byte phoneme values fill bytes 16 to 25. The
    // formants, loud and pitch sections then begin on the LFs at bytes 25, 30 and 33, which
    // reading skips as white space.
    write("w_all.dat", "4\t10\t2\t5\t1\t3\t\r\n1 2\r\n3 4\r\n5 6\r\n7\r\n8 9\r\n");
    IMat phon;
    ASSERT_EQ(loadIntMatrix(folder(), "w", "phoneme", phon), 1);
    EXPECT_EQ(rowsOf(phon), (std::vector<std::vector<int>>{{1, 2}, {3, 4}}));
    // Each section starts a byte after the offset the header names, on the CR LF's LF.
    IMat f;
    // The formant section is read here as a plain integer matrix, which gives its one row {5, 6}.
    ASSERT_EQ(loadIntMatrix(folder(), "w", "formants_2", f), 1);
    EXPECT_EQ(rowsOf(f), (std::vector<std::vector<int>>{{5, 6}}));
    Vec loud, pitch;
    loadVector(folder(), "w", "loud", loud);
    loadVector(folder(), "w", "pitch", pitch);
    EXPECT_EQ(valuesOf(loud), (std::vector<double>{7}));
    EXPECT_EQ(valuesOf(pitch), (std::vector<double>{8, 9}));
}

TEST_F(DataFiles, PitchReadsAtMostTenThousandValues) {
    std::string pitch;
    // 10005 values cycling through 100 to 149; the loader keeps the first 10000, and v[0] shows
    // reading began at the section's start.
    for (int i = 0; i < 10005; ++i) pitch += std::to_string(100 + i % 50) + " ";
    // Each of the first three sections is one value on two bytes ("1\n", "2\n", "3\n"), so pitch
    // starts on the fourth line.
    write("w_all.dat", "1\t2\t1\t2\t1\t2\t\n1\n2\n3\n" + pitch + "\n");
    Vec v;
    ASSERT_EQ(loadVector(folder(), "w", "pitch", v), 1);
    EXPECT_EQ(v.n, 10000);
    EXPECT_EQ(v[0], 100);
}

TEST_F(DataFiles, CombinedSectionReadingStopsAtText) {
    // Loud has a count of 3, but its section "5 6 x\n" turns to text after two values; reading
    // stops there and returns {5, 6} with no error.
    write("w_all.dat", "2\t4\t2\t4\t3\t6\t\n1 2\n3 4\n5 6 x\n7 8\n");
    Vec loud;
    ASSERT_EQ(loadVector(folder(), "w", "loud", loud), 1);
    EXPECT_EQ(valuesOf(loud), (std::vector<double>{5, 6}));
}

// The teacher word round trip: the combined file and the separate files give the same data.
TEST_F(DataFiles, CombinedAndSeparateWordFilesAgree) {
    // Separate writes one file per variable and Combined writes a single _all file, as the two
    // negative checks confirm.
    const TeacherWord w = sampleTeacherWord();
    writeTeacherWord(folder(), "Torvin", "sep", w, WordFiles::Separate);
    writeTeacherWord(folder(), "Torvin", "all", w, WordFiles::Combined);
    const std::string words = folder() + "words_dat/Torvin/";
    ASSERT_FALSE(std::ifstream(words + "sep_all.dat").good());
    ASSERT_FALSE(std::ifstream(words + "all_phoneme.dat").good());

    for (const std::string key : {"sep", "all"}) {
        SCOPED_TRACE(key);
        IMat phon;
        IMat3D formants;
        Vec loud, pitch;
        ASSERT_EQ(loadIntMatrix(words, key, "phoneme", phon), 1);
        ASSERT_EQ(load3DInt(words, key, "formants", 2, formants), 1);
        ASSERT_EQ(loadVector(words, key, "loud", loud), 1);
        ASSERT_EQ(loadVector(words, key, "pitch", pitch), 1);
        EXPECT_EQ(rowsOf(phon), rowsOf(w.phoneme));
        // Cell counts and d2 are checked first, so comparing the flat blocks cell by cell compares
        // arrays of the same shape.
        ASSERT_EQ(formants.cells(), w.formants.cells());
        ASSERT_EQ(formants.d2, w.formants.d2);
        for (std::size_t i = 0; i < formants.cells(); ++i)
            EXPECT_EQ(formants.block()[i], w.formants.block()[i]);
        EXPECT_EQ(valuesOf(loud), valuesOf(w.loud));
        EXPECT_EQ(valuesOf(pitch), valuesOf(w.pitch));
    }
}

// When both exist, the combined file wins; other variables never look at it.
TEST_F(DataFiles, CombinedFileTakesPrecedenceOnlyForItsVariables) {
    // The combined file's loud section holds 5 while w_loud.dat holds 99 98, and loud takes 5.
    // other has no section in the combined file and is read from w_other.dat.
    write("w_all.dat", "2\t4\t2\t4\t1\t2\t\n1 2\n3 4\n5\n6\n");
    write("w_loud.dat", "99 98\n");
    write("w_other.dat", "7 8 9\n");
    Vec loud, other;
    loadVector(folder(), "w", "loud", loud);
    loadVector(folder(), "w", "other", other);
    EXPECT_EQ(valuesOf(loud), (std::vector<double>{5}));
    EXPECT_EQ(valuesOf(other), (std::vector<double>{7, 8, 9}));
}

// A damaged combined file ends in the loader's error text naming it, never in a read outside it.
TEST_F(DataFiles, DamagedCombinedFilesRaiseNamingTheFile) {
    struct Case {
        const char* what;
        std::string text;
        const char* variable;
    };
    // Each case breaks one header rule: fewer than six tabs, no line break, a field that is text,
    // empty, too large or negative, an offset beyond the file, a section with no phoneme values,
    // or no data after the header.
    const Case cases[] = {
        {"five tabs", "2\t4\t2\t4\t1\n1 2\n", "phoneme"},
        {"no header line break", "", "pitch"},
        {"field not a number", "2\tx\t2\t4\t1\t2\t\n1 2\n", "formants_2"},
        {"field empty", "2\t\t2\t4\t1\t2\t\n1 2\n", "loud"},
        {"huge field", "2\t99999999999\t2\t4\t1\t2\t\n1 2\n", "pitch"},
        {"offset past the end", "2\t400\t2\t4\t1\t2\t\n1 2\n", "formants_2"},
        {"loud offset past the end", "2\t4\t2\t400\t1\t2\t\n1 2\n", "loud"},
        {"pitch offset past the end", "2\t4\t2\t4\t1\t200\t\n1 2\n", "pitch"},
        {"negative length", "2\t-30\t2\t4\t1\t2\t\n1 2\n3 4\n", "formants_2"},
        {"negative count", "2\t4\t2\t4\t-1\t2\t\n1 2\n3 4\n5\n", "loud"},
        {"tabs beyond 99 characters", "2\t4\t2\t4\t1" + std::string(100, ' ') + "\t2\t\n1 2\n",
         "pitch"},
        {"no phoneme values", "0\t4\t2\t4\t1\t2\t\n1 2\n3 4\n", "phoneme"},
        {"truncated after the header", "2\t4\t2\t4\t1\t2\t\n", "phoneme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("w_all.dat", c.text);
        // The outputs start with marker values, so the checks below can tell that a failed load
        // left them untouched.
        Vec v(1, 42.0);
        IMat m(1, 1, 42);
        const std::string variable = c.variable;
        std::string err = errorOf([&] {
            // loud and pitch are read as vectors; every other variable is read as an integer
            // matrix.
            if (variable == "loud" || variable == "pitch")
                loadVector(folder(), "w", variable, v);
            else
                loadIntMatrix(folder(), "w", variable, m);
        });
        // Every case gives the same text, naming the combined file whichever variable was asked
        // for.
        EXPECT_EQ(err, "No data, or data incorrect format in : " + folder() + "w_all.dat");
        EXPECT_EQ(v.n, 1);
        EXPECT_EQ(m[0][0], 42);
    }
}

// The phoneme boundaries size the analysis' work: a negative start, a fall, an end at 0 or past
// the longest recording is refused in both kinds of word file, naming the file.
TEST_F(DataFiles, PhonemeBoundariesMustRiseInsideTheRecording) {
    struct Case {
        const char* boundaries;
        bool ok;
    };
    // The accepted lines show that equal neighbours such as 10 10 pass and that a last value of
    // exactly 600000 passes, while 600001 is refused.
    const Case cases[] = {
        {"0 10 20 30", true},       {"0 10 10 30", true},  {"5 10 20 600000", true},
        {"-1 10 20 30", false},     {"0 30 20 40", false}, {"0 0 0 0", false},
        {"0 10 20 600001", false},  {"-2147483647 0 1 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boundaries);
        // Each phoneme file has two rows: four values ending in -100, then the boundary line.
        const std::string section = std::string("11 22 33 -100\n") + c.boundaries + "\n";
        write("w_phoneme.dat", section);
        // The combined file gives phoneme a count of 8 and the section's exact byte length, with 0
        // in every other field, so both kinds of file carry the same section.
        write("v_all.dat", "8\t" + std::to_string(section.size()) + "\t0\t0\t0\t0\t\n" +
                               section);
        for (const char* key : {"w", "v"}) {
            // The error must name the file the boundaries came from: w_phoneme.dat for key w and
            // v_all.dat for key v.
            const std::string path = folder() + key + (key[0] == 'w' ? "_phoneme.dat" : "_all.dat");
            IMat m(1, 1, 42);
            const std::string err = errorOf([&] { loadIntMatrix(folder(), key, "phoneme", m); });
            if (c.ok) {
                EXPECT_EQ(err, "<no error>") << key;
                EXPECT_EQ(m.nrows, 2);
            } else {
                // rfind at position 0 checks that the text starts with the prefix; the detail
                // after " (" is not pinned.
                EXPECT_EQ(err.rfind("No data, or data incorrect format in : " + path + " (", 0), 0u)
                    << err;
                EXPECT_EQ(m[0][0], 42);
            }
        }
    }
}

// A truncated last section is not damage: reading stops at the end of the data.
TEST_F(DataFiles, ShortSectionsGiveWhatTheyHold) {
    // The loud section "5 6" is the file's last three bytes, with no line break. Sections start at
    // 13, 17 and 21, so pitch starts at 21 + 3 = 24, the file's exact length, and reads nothing.
    write("w_all.dat", "2\t4\t2\t4\t5\t3\t\n1 2\n3 4\n5 6");
    Vec loud, pitch;
    ASSERT_EQ(loadVector(folder(), "w", "loud", loud), 1);
    EXPECT_EQ(valuesOf(loud), (std::vector<double>{5, 6}));
    ASSERT_EQ(loadVector(folder(), "w", "pitch", pitch), 1);
    EXPECT_EQ(pitch.n, 0);
}

// ---------------------------------------------------------------------------------------------
// Separate files

TEST_F(DataFiles, FileNamesAreConcatenated) {
    // The folder, the variable and, when given, an underscore and the suffix are joined, then
    // ".dat" is added.
    EXPECT_EQ(dataFileName("a/", "formants", ""), "a/formants.dat");
    EXPECT_EQ(dataFileName("a/", "kVoicFreqM", "MeanVec"), "a/kVoicFreqM_MeanVec.dat");
}

TEST_F(DataFiles, MatrixRowsEndWhereAValueMeetsALineBreak) {
    struct Case {
        const char* what;
        const char* text;
        int rows, cols;
    };
    // Rows are the number of values directly followed by a line break, and columns are the value
    // count divided by rows. In "1 2 3 \n4 5 6\n" only 6 meets a break, and in "1 2 3\n4 5 6" only
    // 3 does, so both give one row of 6.
    const Case cases[] = {
        {"two rows", "1 2 3\n4 5 6\n", 2, 3},
        {"blank before the line break", "1 2 3 \n4 5 6\n", 1, 6},
        {"CR LF lines", "1 2 3\r\n4 5 6\r\n", 2, 3},
        {"no final line break", "1 2 3\n4 5 6", 1, 6},
        {"tabs and blank lines", "1\t2\n\n3\t4\n", 2, 2},
        {"text ends the data", "1 2\n3 4\nend 5 6\n", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("m_x.dat", c.text);
        Mat m;
        loadMatrix(folder(), "m", "x", m);
        EXPECT_EQ(m.nrows, c.rows);
        EXPECT_EQ(m.ncols, c.cols);
        EXPECT_EQ(m[0][0], 1);
        // Values run from 1 to rows * cols in file order, so the last cell holds that product.
        EXPECT_EQ(m[c.rows - 1][c.cols - 1], c.rows * c.cols);
        IMat im;
        loadIntMatrix(folder(), "m", "x", im);
        EXPECT_EQ(im.nrows, c.rows);
        EXPECT_EQ(im.ncols, c.cols);
    }
}

TEST_F(DataFiles, MatrixLoaderErrorsNameTheFile) {
    const std::string path = folder() + "m_x.dat";
    Mat m(1, 1, 42.0);
    // A missing file raises here, while loadIntMatrix returns -1 instead.
    EXPECT_EQ(errorOf([&] { loadMatrix(folder(), "m", "x", m); }),
              "Cannot open data file: " + path);
    // None of these texts has a value directly followed by a line break, or they begin with text,
    // so no row is found.
    for (const char* text : {"", "1 2 3", "1 2 3 \n", "x\n"}) {
        SCOPED_TRACE(text);
        write("m_x.dat", text);
        EXPECT_EQ(errorOf([&] { loadMatrix(folder(), "m", "x", m); }),
                  "No data, or data incorrect format in : " + path);
    }
    // Five values cannot be split evenly over two rows.
    write("m_x.dat", "1 2 3\n4 5\n");
    EXPECT_EQ(errorOf([&] { loadMatrix(folder(), "m", "x", m); }),
              "Unequal  sizes in loadVec(Mat) in : " + path);
    // After all the failed loads, m keeps its 1x1 shape and 42.
    EXPECT_EQ(m.nrows, 1);
    EXPECT_EQ(m[0][0], 42.0);
}

TEST_F(DataFiles, IntMatrixNeedsTwoValues) {
    const std::string path = folder() + "m_x.dat";
    IMat m(1, 1, 42);
    // A missing file gives -1 and leaves the output as it was.
    EXPECT_EQ(loadIntMatrix(folder(), "m", "x", m), -1);
    EXPECT_EQ(m[0][0], 42);
    for (const char* text : {"", "7\n", "x 1 2\n"}) {
        SCOPED_TRACE(text);
        write("m_x.dat", text);
        EXPECT_EQ(errorOf([&] { loadIntMatrix(folder(), "m", "x", m); }),
                  "No data, or data incorrect format in : " + path);
    }
    // Two values without a line break are one row.
    write("m_x.dat", "7 8");
    // loadMatrix refuses the like input "1 2 3", which has no line break.
    ASSERT_EQ(loadIntMatrix(folder(), "m", "x", m), 1);
    EXPECT_EQ(rowsOf(m), (std::vector<std::vector<int>>{{7, 8}}));
    // Three values over the two rows ended by "2\n" and "3\n" do not divide evenly.
    write("m_x.dat", "1 2\n3\n");
    EXPECT_EQ(errorOf([&] { loadIntMatrix(folder(), "m", "x", m); }),
              "Unequal  sizes in loadVec(Mat) in : " + path);
}

// Without a combined file the word data come from the separate files; a missing file is -1
// with the output left as it was.
TEST_F(DataFiles, WordVariablesFallBackToSeparateFiles) {
    // With no w_all.dat, the separate files are read, and the vector loader ignores lines, joining
    // both lines of w_pitch.dat.
    write("w_phoneme.dat", "-9 2 -100\n0 100 200\n");
    write("w_pitch.dat", "120 121\n122\n");
    IMat phon;
    Vec pitch, loud(2, 5.0);
    ASSERT_EQ(loadIntMatrix(folder(), "w", "phoneme", phon), 1);
    EXPECT_EQ(rowsOf(phon), (std::vector<std::vector<int>>{{-9, 2, -100}, {0, 100, 200}}));
    ASSERT_EQ(loadVector(folder(), "w", "pitch", pitch), 1);
    EXPECT_EQ(valuesOf(pitch), (std::vector<double>{120, 121, 122}));
    // No w_loud.dat exists, so loud keeps {5, 5}.
    EXPECT_EQ(loadVector(folder(), "w", "loud", loud), -1);
    EXPECT_EQ(valuesOf(loud), (std::vector<double>{5, 5}));
}

TEST_F(DataFiles, VectorLoaderReadsUntilText) {
    // -3e2 is read as -300, and "abc" ends the data, so the trailing 4 is never read.
    write("v_x.dat", "1 2.5\n-3e2 abc 4\n");
    Vec v;
    ASSERT_EQ(loadVector(folder(), "v", "x", v), 1);
    EXPECT_EQ(valuesOf(v), (std::vector<double>{1, 2.5, -300}));
    write("v_x.dat", "");
    // An empty file is no error for the vector loader: it returns 1 with no values.
    ASSERT_EQ(loadVector(folder(), "v", "x", v), 1);
    EXPECT_EQ(v.n, 0);
}

// Plain numbers are converted directly, anything else by formatted stream input; the values are
// those of formatted stream input either way, up to the first text that is not a number.
TEST_F(DataFiles, VectorLoaderReadsWhatStreamInputReads) {
    // The texts probe number syntax: extreme and subnormal magnitudes, values out of range,
    // hexadecimal, inf, a comma and unusual white space.
    const char* const texts[] = {
        "0.1 -0.2 3e-5 1.7976931348623157e308 2.2250738585072014e-308 4.9e-324\n",
        "123456789012345678901234567890 0.30000000000000004 -0 1. 7E+2\r\n8\r\n",
        "+5 .5 1.5.25 6e 7e+ 8\n",  // a sign, a leading point, two points, bare exponents
        "1e400 2", "-1e400 2", "1e-400 3", "0x1p3 4", "inf 5", "1,5 6", "2\t\v\f3",
    };
    for (const char* text : texts) {
        std::vector<double> expected;
        // expected holds what operator>> reads up to its first failed extraction.
        std::istringstream in(text);
        for (double v; in >> v;) expected.push_back(v);
        write("s_x.dat", text);
        Vec v;
        ASSERT_EQ(loadVector(folder(), "s", "x", v), 1) << text;
        const std::vector<double> got = valuesOf(v);
        ASSERT_EQ(got.size(), expected.size()) << text;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(std::memcmp(&got[i], &expected[i], sizeof(double)), 0)
                << text << " value " << i << ": " << got[i] << " vs " << expected[i];
    }
}

// ---------------------------------------------------------------------------------------------
// Three-dimensional files

TEST_F(DataFiles, ThreeDRowsInterleavePlanes) {
    // File row r = 10 * r + column: plane r mod 4, row r div 4.
    std::string text;
    // Eight file rows of two values each, with row r holding 10 * r and 10 * r + 1.
    for (int r = 0; r < 8; ++r) text += std::to_string(10 * r) + " " + std::to_string(10 * r + 1) + "\n";
    write("d_x_4.dat", text);
    Mat3D m;
    // With 4 planes, the 8 rows give d2 = 2 rows per plane and d3 = 2 columns.
    load3D(folder(), "d", "x", 4, m);
    ASSERT_EQ(m.d1, 4);
    ASSERT_EQ(m.d2, 2);
    ASSERT_EQ(m.d3, 2);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(m[r % 4][r / 4][0], 10 * r);
        EXPECT_EQ(m[r % 4][r / 4][1], 10 * r + 1);
    }
    IMat3D im;
    ASSERT_EQ(load3DInt(folder(), "d", "x", 4, im), 1);
    // [3][1][1] comes from file row 3 + 4 * 1 = 7, column 1, so 71; [1][0][0] comes from file row
    // 1, so 10.
    EXPECT_EQ(im[3][1][1], 71);
    EXPECT_EQ(im[1][0][0], 10);
}

TEST_F(DataFiles, ThreeDRowCountMustBeAMultipleOfPlanes) {
    std::string text;
    for (int r = 0; r < 10; ++r) text += "1 2\n";
    // Ten rows cannot be split into 4 planes; the plane count is part of the file name, d_x_4.dat.
    write("d_x_4.dat", text);
    const std::string expected = "Cannot load 3D array from file: " + folder() +
                                 "d_x_4.dat\n Incorrect number of rows in data file.";
    Mat3D m(1, 1, 1, 42.0);
    EXPECT_EQ(errorOf([&] { load3D(folder(), "d", "x", 4, m); }), expected);
    IMat3D im(1, 1, 1, 42);
    EXPECT_EQ(errorOf([&] { load3DInt(folder(), "d", "x", 4, im); }), expected);
    EXPECT_EQ(m[0][0][0], 42.0);
    EXPECT_EQ(im[0][0][0], 42);
    // A missing file: the matrix loader's text, and -1 for the int loader.
    EXPECT_EQ(errorOf([&] { load3D(folder(), "d", "y", 4, m); }),
              "Cannot open data file: " + folder() + "d_y_4.dat");
    // A missing file gives -1 from the int loader, with no exception.
    EXPECT_EQ(load3DInt(folder(), "d", "y", 4, im), -1);
    // No planes at all cannot be divided into.
    write("d_x_0.dat", text);
    // A plane count of 0 is refused with the same row-count text.
    EXPECT_EQ(errorOf([&] { load3D(folder(), "d", "x", 0, m); }),
              "Cannot load 3D array from file: " + folder() +
                  "d_x_0.dat\n Incorrect number of rows in data file.");
}

// ---------------------------------------------------------------------------------------------
// Writers

TEST_F(DataFiles, WaveWriterBytes) {
    const double in[] = {0.5, 1.0, -1.0, 0.0, 1.5, -2.0, 0.99999, -0.00001, -0.5};
    // 0.5 gives 16384, values beyond ±1 are held at 32767 and -32768, and -0.00001 gives 0.
    const int expected[] = {16384, 32767, -32768, 0, 32767, -32768, 32767, 0, -16384};
    const std::string path = folder() + "test.wav";
    ASSERT_TRUE(writeWave(Vec(in, 9), 44100.0, path));
    const std::string b = readBytes(path);
    // The file is a 44-byte header plus 9 samples of 2 bytes each.
    ASSERT_EQ(b.size(), 44u + 18u);
    // Header fields are stored little-endian, lowest byte first, as the WAV format defines.
    auto u32 = [&](int at) {
        return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(b[at + 3])) << 24;
    };
    auto u16 = [&](int at) { return int(std::uint8_t(b[at])) | int(std::uint8_t(b[at + 1])) << 8; };
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    // The RIFF size counts everything after its own field: 36 header bytes plus 18 data bytes.
    EXPECT_EQ(u32(4), 36u + 18u);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    // The fmt chunk is 16 bytes and describes 16-bit PCM (format 1), one channel, 44100 samples a
    // second, a byte rate of 44100 * 2 = 88200 and a block of 2 bytes.
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1);
    EXPECT_EQ(u16(22), 1);
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(28), 88200u);
    EXPECT_EQ(u16(32), 2);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(u32(40), 18u);
    // Samples are signed 16-bit, so each u16 value is cast back to int16_t before comparison.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(std::int16_t(u16(44 + 2 * i)), expected[i]) << i;
}

TEST_F(DataFiles, WaveWriterReportsAnUnwritablePath) {
    std::vector<std::string> lines;
    // The sink is a plain function plus a context pointer; the lambda captures nothing, so it
    // converts, and ctx carries the vector.
    setTraceSink([](void* ctx, std::string_view line) {
        static_cast<std::vector<std::string>*>(ctx)->emplace_back(line);
    }, &lines);
    const std::string path = folder() + "missing/test.wav";
    EXPECT_FALSE(writeWave(Vec(3, 0.0), 44100.0, path));
    // The sink is cleared before lines goes out of scope, so later traces do not write into it.
    setTraceSink(nullptr, nullptr);
    // A failed open is reported as exactly one trace line and a false return, not as an exception.
    EXPECT_EQ(lines, std::vector<std::string>{"Cannot open wave file for writing: " + path});
}

TEST_F(DataFiles, MatrixTextWriterTruncatesTowardZero) {
    const double v[] = {1.9, -2.7, 300.0, 0.4, -0.6, 1234.5};
    const std::string path = folder() + "ExpVowel3.dat";
    // Mat(2, 3, v) takes the array row by row. Each value is written after a space and cut toward
    // zero, so -2.7 gives -2, -0.6 gives 0 and 1234.5 gives 1234.
    writeMatrixText(path, Mat(2, 3, v));
    EXPECT_EQ(readBytes(path), " 1 -2 300\n 0 0 1234\n");
    const std::string bad = folder() + "missing/UserVowel3.dat";
    // An unwritable output path raises with the path in its text, unlike writeWave, which returns
    // false.
    EXPECT_EQ(errorOf([&] { writeMatrixText(bad, Mat(1, 1, 0.0)); }),
              "Cannot open output file: " + bad);
}

}  // namespace
