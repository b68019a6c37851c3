#include "datafiles.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lumerise {

namespace {

const char* const kNoDataText = "No data, or data incorrect format in : ";
const char* const kCannotOpenText = "Cannot open data file: ";
const char* const kUnequalRowsText = "Unequal  sizes in loadVec(Mat) in : ";
const char* const kBadBoundariesText =
    " (the phoneme boundaries must rise from 0 ms and end within 600 s)";
// The longest teacher recording the boundaries may describe, in ms.
constexpr int kMaxBoundaryMs = 600000;

// The combined word file holds every section of one word; its header line gives the sections'
// value counts and byte lengths.
std::string combinedFileName(const std::string& folder, const std::string& base) {
    return dataFileName(folder, base, "all");
}

// The whole file as bytes; false when it cannot be opened. Reading it at once lets every byte
// offset be checked against the real length before anything is read there.
bool readWholeFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

template <class T>
struct Numbers {
    std::vector<T> values;
    int rows = 0;  // values directly followed by a line break
};

// Standard formatted number input from byte `start` of the text: up to `limit` values, stopping
// early at the end or at the first text that is not a number. A value directly followed by a
// line break ends a row; files written on other systems end their lines with CR LF, which
// counts as a line break too.
//
// Model files hold hundreds of thousands of plain numbers, so plain ones (an optional minus,
// digits, an optional fraction and exponent, then a blank or the end) are converted directly:
// the conversion is correctly rounded, like the stream's, so the values are the same. Anything
// else, from its first character on, is left to the stream, which decides as it always did.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// End of a plain number starting at p (a floating-point one when fraction is true), or p when
// the text there is no plain number followed by a blank or the end.
const char* plainNumberEnd(const char* p, const char* end, bool fraction) {
    const char* q = p;
    if (q < end && *q == '-') ++q;
    const char* digits = q;
    while (q < end && isDigit(*q)) ++q;
    if (q == digits) return p;
    if (fraction) {
        if (q < end && *q == '.') {
            ++q;
            while (q < end && isDigit(*q)) ++q;
        }
        if (q < end && (*q == 'e' || *q == 'E')) {
            ++q;
            if (q < end && (*q == '+' || *q == '-')) ++q;
            const char* exponent = q;
            while (q < end && isDigit(*q)) ++q;
            if (q == exponent) return p;
        }
    }
    if (q < end && !isBlank(*q)) return p;
    return q;
}

template <class T>
void readWithStream(const std::string& text, std::size_t start, long long limit, Numbers<T>& out) {
    std::istringstream in(text.substr(start));
    T value;
    while (static_cast<long long>(out.values.size()) < limit && in >> value) {
        out.values.push_back(value);
        int next = in.peek();
        if (next == '\n') {
            ++out.rows;
        } else if (next == '\r') {
            in.get();
            if (in.peek() == '\n') ++out.rows;
            in.clear();
            in.unget();
        }
    }
}

template <class T>
Numbers<T> readNumbers(const std::string& text, std::size_t start, long long limit) {
    Numbers<T> out;
    if (start > text.size() || limit <= 0) return out;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin + start;
    while (static_cast<long long>(out.values.size()) < limit) {
        while (p < end && isBlank(*p)) ++p;
        if (p == end) return out;
        const char* q = plainNumberEnd(p, end, std::is_floating_point_v<T>);
        if (q == p) break;  // not plain: the stream decides
        T value{};
        const std::from_chars_result converted = std::from_chars(p, q, value);
        if (converted.ec != std::errc() || converted.ptr != q) break;  // out of range: likewise
        out.values.push_back(value);
        if (q < end && (*q == '\n' || (*q == '\r' && q + 1 < end && q[1] == '\n'))) ++out.rows;
        p = q;
    }
    if (static_cast<long long>(out.values.size()) < limit)
        readWithStream(text, static_cast<std::size_t>(p - begin), limit, out);
    return out;
}

// A strict decimal integer with optional surrounding blanks; false for anything else.
bool parseHeaderField(std::string_view field, long long& value) {
    std::size_t b = 0, e = field.size();
    while (b < e && (field[b] == ' ' || field[b] == '\r' || field[b] == '\n')) ++b;
    while (e > b && (field[e - 1] == ' ' || field[e - 1] == '\r')) --e;
    if (b == e) return false;
    bool negative = false;
    if (field[b] == '+' || field[b] == '-') {
        negative = field[b] == '-';
        if (++b == e) return false;
    }
    long long v = 0;
    for (std::size_t i = b; i < e; ++i) {
        char c = field[i];
        if (c < '0' || c > '9') return false;
        if (v > (std::numeric_limits<int>::max() - (c - '0')) / 10) return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

struct CombinedHeader {
    long long h[6] = {0, 0, 0, 0, 0, 0};
    long long T = 0;  // byte position of the sixth tab
};

// The header line: six decimal integers, each followed by a tab, within its first 99
// characters. A header without them means the file is damaged.
CombinedHeader parseCombinedHeader(const std::string& content, const std::string& path) {
    std::size_t lineEnd = content.find('\n');
    if (lineEnd == std::string::npos) lineEnd = content.size();
    std::string_view line(content.data(), lineEnd < 99 ? lineEnd : 99);

    CombinedHeader hdr;
    std::size_t fieldStart = 0;
    for (int i = 0; i < 6; ++i) {
        std::size_t tab = line.find('\t', fieldStart);
        if (tab == std::string_view::npos ||
            !parseHeaderField(line.substr(fieldStart, tab - fieldStart), hdr.h[i]))
            raise(kNoDataText + path);
        hdr.T = static_cast<long long>(tab);
        fieldStart = tab + 1;
    }
    return hdr;
}

// Where a section starts and how many values it may give, checked against the file: a negative
// length or count, or a start past the end, means the header does not describe this file.
struct Section {
    std::size_t start;
    long long count;
};

Section combinedSection(const CombinedHeader& hdr, const std::string& variable,
                        std::size_t fileSize, const std::string& path) {
    const long long* h = hdr.h;
    long long start = 0, count = 0;
    bool sane = true;
    if (variable == "phoneme") {
        start = hdr.T;
        count = h[0];
        sane = h[0] >= 0;
    } else if (variable == "formants_2") {
        start = hdr.T + h[1] + 2;
        count = h[2];
        sane = h[1] >= 0 && h[2] >= 0;
    } else if (variable == "loud") {
        start = hdr.T + h[1] + h[3] + 2;
        count = h[4];
        sane = h[1] >= 0 && h[3] >= 0 && h[4] >= 0;
    } else {  // "pitch" runs to the end of the file
        start = hdr.T + h[1] + h[3] + h[5] + 2;
        count = 10000;
        sane = h[1] >= 0 && h[3] >= 0 && h[5] >= 0;
    }
    if (!sane || start < 0 || start > static_cast<long long>(fileSize)) raise(kNoDataText + path);
    return {static_cast<std::size_t>(start), count};
}

// Every row must be as long as the others; the text names the file so that a damaged model or
// word file can be found.
void checkRectangular(std::size_t count, int rows, const std::string& path) {
    if (rows > 0 && count % static_cast<std::size_t>(rows) != 0)
        raise(kUnequalRowsText + path);
}

// rows x (values / rows), filled row by row; at least two values are needed.
IMat intMatrixFrom(const Numbers<int>& nums, const std::string& path) {
    if (nums.values.size() < 2) raise(kNoDataText + path);
    int count = static_cast<int>(nums.values.size());
    int rows = nums.rows < 1 ? 1 : nums.rows;
    checkRectangular(nums.values.size(), rows, path);
    IMat m(rows, count / rows);
    loadVec(nums.values, m);
    return m;
}

// A teacher word's phoneme matrix: its second row holds the phoneme boundaries in ms. They
// start at 0 or later, never fall, end after 0 and inside the longest recording; the analysis
// sizes its work from them, so a damaged file must not get that far.
void checkPhonemeBoundaries(const IMat& m, const std::string& path) {
    if (m.nrows < 2) return;
    const int* b = m[1];
    bool sane = b[0] >= 0 && b[m.ncols - 1] > 0 && b[m.ncols - 1] <= kMaxBoundaryMs;
    for (int c = 1; sane && c < m.ncols; ++c) sane = b[c] >= b[c - 1];
    if (!sane) raise(kNoDataText + path + kBadBoundariesText);
}

Vec vecFrom(const std::vector<double>& values) {
    return Vec(values.data(), static_cast<int>(values.size()));
}

std::string threeDFileName(const std::string& folder, const std::string& base,
                           const std::string& variable, int planes) {
    return folder + base + "_" + variable + "_" + std::to_string(planes) + ".dat";
}

[[noreturn]] void raiseThreeD(const std::string& path) {
    raise("Cannot load 3D array from file: " + path + "\n Incorrect number of rows in data file.");
}

// File row r goes to plane r mod P, row r div P.
template <class T, class M3>
void interleave(const BasicMat<T>& m, int planes, M3& out) {
    int rowsPerPlane = m.nrows / planes;
    M3 result(planes, rowsPerPlane, m.ncols);
    for (int r = 0; r < m.nrows; ++r)
        for (int c = 0; c < m.ncols; ++c) result[r % planes][r / planes][c] = m[r][c];
    out = std::move(result);
}

// Truncation toward zero, kept inside the int range (a NaN gives 0).
int truncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

void putLE(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string dataFileName(const std::string& folder, const std::string& base,
                         const std::string& variable) {
    if (variable.empty()) return folder + base + ".dat";
    return folder + base + "_" + variable + ".dat";
}

int loadVector(const std::string& folder, const std::string& base, const std::string& variable,
               Vec& out) {
    std::string content;
    if (variable == "pitch" || variable == "loud") {
        std::string combined = combinedFileName(folder, base);
        if (readWholeFile(combined, content)) {
            CombinedHeader hdr = parseCombinedHeader(content, combined);
            Section s = combinedSection(hdr, variable, content.size(), combined);
            out = vecFrom(readNumbers<double>(content, s.start, s.count).values);
            return 1;
        }
    }
    std::string path = dataFileName(folder, base, variable);
    if (!readWholeFile(path, content)) return -1;
    out = vecFrom(readNumbers<double>(content, 0, std::numeric_limits<long long>::max()).values);
    return 1;
}

void loadMatrix(const std::string& folder, const std::string& base, const std::string& variable,
                Mat& out) {
    std::string path = dataFileName(folder, base, variable);
    std::string content;
    if (!readWholeFile(path, content)) raise(kCannotOpenText + path);
    Numbers<double> nums = readNumbers<double>(content, 0, std::numeric_limits<long long>::max());
    if (nums.rows < 1) raise(kNoDataText + path);
    checkRectangular(nums.values.size(), nums.rows, path);
    int count = static_cast<int>(nums.values.size());
    Mat m(nums.rows, count / nums.rows);
    loadVec(nums.values, m);
    out = std::move(m);
}

int loadIntMatrix(const std::string& folder, const std::string& base, const std::string& variable,
                  IMat& out) {
    std::string content;
    if (variable == "phoneme" || variable == "formants_2") {
        std::string combined = combinedFileName(folder, base);
        if (readWholeFile(combined, content)) {
            CombinedHeader hdr = parseCombinedHeader(content, combined);
            Section s = combinedSection(hdr, variable, content.size(), combined);
            IMat m = intMatrixFrom(readNumbers<int>(content, s.start, s.count), combined);
            if (variable == "phoneme") checkPhonemeBoundaries(m, combined);
            out = std::move(m);
            return 1;
        }
    }
    std::string path = dataFileName(folder, base, variable);
    if (!readWholeFile(path, content)) return -1;
    IMat m = intMatrixFrom(readNumbers<int>(content, 0, std::numeric_limits<long long>::max()), path);
    if (variable == "phoneme") checkPhonemeBoundaries(m, path);
    out = std::move(m);
    return 1;
}

void loadPair(const std::string& folder, const std::string& base, const std::string& variable,
              Mat& out, IMat& codes) {
    loadMatrix(folder, base, variable + "_DP", out);
    loadIntMatrix(folder, base, variable + "_INT", codes);
}

void load3D(const std::string& folder, const std::string& base, const std::string& variable,
            int planes, Mat3D& out) {
    std::string path = threeDFileName(folder, base, variable, planes);
    if (planes < 1) raiseThreeD(path);
    Mat m;
    loadMatrix(folder, base, variable + "_" + std::to_string(planes), m);
    if (m.nrows % planes != 0) raiseThreeD(path);
    interleave(m, planes, out);
}

int load3DInt(const std::string& folder, const std::string& base, const std::string& variable,
              int planes, IMat3D& out) {
    std::string path = threeDFileName(folder, base, variable, planes);
    if (planes < 1) raiseThreeD(path);
    IMat m;
    if (loadIntMatrix(folder, base, variable + "_" + std::to_string(planes), m) == -1) return -1;
    if (m.nrows % planes != 0) raiseThreeD(path);
    interleave(m, planes, out);
    return 1;
}

bool writeWave(const Vec& samples, double sampleRate, const std::string& path) {
    std::ofstream f(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!f) {
        trace("Cannot open wave file for writing: " + path);
        return false;
    }
    const std::uint32_t n = samples.n > 0 ? static_cast<std::uint32_t>(samples.n) : 0;
    const std::uint32_t rate = static_cast<std::uint32_t>(truncToInt(sampleRate));
    std::string bytes;
    bytes.reserve(44 + 2 * std::size_t(n));
    bytes += "RIFF";
    putLE(bytes, 36 + 2 * n, 4);
    bytes += "WAVE";
    bytes += "fmt ";
    putLE(bytes, 16, 4);
    putLE(bytes, 1, 2);  // PCM
    putLE(bytes, 1, 2);  // one channel
    putLE(bytes, rate, 4);
    putLE(bytes, 2 * rate, 4);
    putLE(bytes, 2, 2);   // block size
    putLE(bytes, 16, 2);  // bits per sample
    bytes += "data";
    putLE(bytes, 2 * n, 4);
    // The samples straight into their place, two bytes each, low byte first.
    const std::size_t head = bytes.size();
    bytes.resize(head + 2 * std::size_t(n));
    unsigned char* out = reinterpret_cast<unsigned char*>(bytes.data()) + head;
    for (std::uint32_t i = 0; i < n; ++i) {
        double v = samples.data[i] * 32768.0;
        if (std::isnan(v)) v = 0.0;
        if (v > 32767.0) v = 32767.0;
        if (v < -32768.0) v = -32768.0;
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<int>(v)));
        out[2 * std::size_t(i)] = static_cast<unsigned char>(s & 0xff);
        out[2 * std::size_t(i) + 1] = static_cast<unsigned char>(s >> 8);
    }
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.flush();
    return static_cast<bool>(f);
}

void writeMatrixText(const std::string& path, const Mat& m) {
    std::ofstream f(path, std::ios::out | std::ios::trunc);
    if (!f) raise("Cannot open output file: " + path);
    for (int r = 0; r < m.nrows; ++r) {
        for (int c = 0; c < m.ncols; ++c) f << ' ' << truncToInt(m[r][c]);
        f << '\n';
        f.flush();
    }
}

}  // namespace lumerise
