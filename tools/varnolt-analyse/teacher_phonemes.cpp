#include "teacher_phonemes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "parse_int.h"

namespace varnolt::tools {

const char* const kVoiceNames[kVoiceCount] = {"Torvin",    "Lessa",      "Odran", "Velmira",
                                              "Dastan",    "Senova",     "Ruvik", "Talise",
                                              "MaoriMale", "MaoriFemale"};

int voiceIndex(const std::string& name) {
    for (int i = 0; i < kVoiceCount; ++i)
        if (name == kVoiceNames[i]) return i;
    return -1;
}

namespace {

enum class Read { Missing, Bad, Ok };

bool readWholeFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Up to limit integers from byte start on; a value directly followed by a line break (LF or
// CR LF) closes a matrix row. Row 0 of the matrix becomes codes.
Read firstRow(const std::string& text, size_t start, long long limit, std::vector<int>& codes) {
    if (start > text.size() || limit <= 0) return Read::Bad;
    std::istringstream in(text.substr(start));
    std::vector<int> values;
    long long rows = 0;
    int v = 0;
    while (static_cast<long long>(values.size()) < limit && in >> v) {
        values.push_back(v);
        const int next = in.peek();
        if (next == '\n') {
            ++rows;
        } else if (next == '\r') {
            in.get();
            if (in.peek() == '\n') ++rows;
            in.clear();
            in.unget();
        }
    }
    if (values.size() < 2) return Read::Bad;
    if (rows < 1) rows = 1;
    if (values.size() % static_cast<size_t>(rows) != 0) return Read::Bad;
    codes.assign(values.begin(), values.begin() + static_cast<long>(values.size() / rows));
    if (!codes.empty() && codes.back() == -100) codes.pop_back();
    return Read::Ok;
}

// The combined file's header: six integers each followed by a tab within the first 99
// characters; the phoneme section starts at the sixth tab and holds h0 values.
Read fromCombined(const std::string& content, std::vector<int>& codes) {
    const size_t lineEnd = std::min(content.find('\n'), content.size());
    const std::string line = content.substr(0, std::min<size_t>(lineEnd, 99));
    size_t fieldStart = 0, tab = 0;
    long long h0 = -1;
    for (int i = 0; i < 6; ++i) {
        tab = line.find('\t', fieldStart);
        if (tab == std::string::npos) return Read::Bad;
        if (i == 0) {
            // A strict decimal count; blanks around it are allowed.
            std::string field = line.substr(fieldStart, tab - fieldStart);
            const size_t b = field.find_first_not_of(" \r\n");
            const size_t e = field.find_last_not_of(" \r");
            if (b == std::string::npos) return Read::Bad;
            field = field.substr(b, e - b + 1);
            const std::optional<int> count = parseInt(field);
            if (!count) return Read::Bad;
            h0 = *count;
        }
        fieldStart = tab + 1;
    }
    return firstRow(content, tab, h0, codes);
}

Read fromFolder(const std::string& folder, const std::string& key, std::vector<int>& codes) {
    std::string content;
    if (readWholeFile(folder + key + "_all.dat", content)) return fromCombined(content, codes);
    if (readWholeFile(folder + key + "_phoneme.dat", content))
        return firstRow(content, 0, std::numeric_limits<long long>::max(), codes);
    return Read::Missing;
}

}  // namespace

std::optional<std::vector<int>> expectedPhonemeCodes(const std::string& dataRoot,
                                                     const std::string& voiceName,
                                                     const std::string& wordKey) {
    int voice = voiceIndex(voiceName);
    if (voice < 0) voice = 0;
    std::vector<int> codes;
    // Only a folder without the word sends the engine to the partner voice; a damaged file
    // makes its analysis fail instead.
    Read r = fromFolder(dataRoot + "words_dat/" + kVoiceNames[voice] + "/", wordKey, codes);
    if (r == Read::Missing)
        r = fromFolder(dataRoot + "words_dat/" + kVoiceNames[voice ^ 1] + "/", wordKey, codes);
    if (r != Read::Ok) return std::nullopt;
    return codes;
}

}  // namespace varnolt::tools
