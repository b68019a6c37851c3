/*
 * Reads batch lists into BatchEntry values and runs them on one session. readBatchList reads the
 * whole file and passes its text to parseBatchList. That function splits each line at tabs, checks
 * the fields and resolves relative paths against the list's folder, throwing BatchListError with
 * the line number. runBatch then analyses the entries in order and turns any exception for one
 * recording into a failed JSON line instead of stopping.
 */
#include "batch_list.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <ostream>
#include <sstream>

#include "parse_int.h"
#include "recording.h"

namespace varnolt::tools {

namespace fs = std::filesystem;

namespace {

// Splits at every tab and keeps empty fields between tabs. For example, "a.wav\tship\t\t" gives
// "a.wav", "ship", "" and "", and the trim below leaves the first two.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    // Trailing empty fields (a line ending in tabs) carry nothing.
    while (fields.size() > 2 && fields.back().empty()) fields.pop_back();
    return fields;
}

// A RecordingError already names the file; anything else gets the file's path in front.
std::string failureText(const std::string& path, const std::exception& e) {
    // The runtime type of the exception, found by dynamic_cast, picks the form of the message.
    // bad_alloc gets a readable text in place of its own what().
    if (dynamic_cast<const RecordingError*>(&e)) return e.what();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return path + ": not enough memory to analyse it";
    return path + ": " + e.what();
}

bool blank(const std::string& s) {
    return s.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

std::vector<BatchEntry> parseBatchList(const std::string& text, const std::string& listPath) {
    const fs::path folder = fs::path(listPath).parent_path();
    std::vector<BatchEntry> entries;
    std::istringstream in(text);
    std::string line;
    // number counts every line, skipped ones included, so error messages point at the right line
    // of the file.
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The file is read in binary mode, so lines with CRLF endings keep their '\r' until it is
        // removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // blank() is true for an empty line, so line[0] is read only from a non-empty line.
        if (blank(line) || line[0] == '#') continue;
        const auto bad = [&](const std::string& why) {
            return BatchListError(listPath + ":" + std::to_string(number) + ": " + why);
        };
        const std::vector<std::string> f = splitTabs(line);
        if (f.size() < 2 || f[0].empty() || f[1].empty())
            throw bad("expected a wav path and a word key separated by a tab");
        if (f.size() > 5)
            throw bad(
                "too many fields (at most 5: wav path, word key, pair name, place, pair arg)");
        BatchEntry e;
        e.line = number;
        e.file = f[0];
        // For example, list "lists/a.tsv" with "rec/1.wav" gives "lists/rec/1.wav". A list path
        // without a folder part has an empty parent path, so the wav path stays as written.
        e.path = fs::path(f[0]).is_relative() ? (folder / f[0]).string() : f[0];
        e.word = f[1];
        if (f.size() >= 3) {
            // An empty pair name followed by more fields means a place or pair arg was given
            // without a pair.
            if (f[2].empty()) throw bad("a place or pair arg without a pair name");
            PairRequest pair;
            pair.name = f[2];
            // A pair without its place field is refused too, since place is then nullopt.
            const std::optional<int> place = f.size() >= 4 ? parseInt(f[3]) : std::nullopt;
            if (!place || (*place != 1 && *place != 2))
                throw bad("the pair's place must be 1 or 2");
            pair.place = *place;
            if (f.size() == 5) {
                const std::optional<int> arg = parseInt(f[4]);
                if (!arg) throw bad("the pair arg must be an integer");
                pair.arg = *arg;
            }
            e.pair = pair;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<BatchEntry> readBatchList(const std::string& listPath) {
    std::error_code ec;
    // With ec, a path that cannot be checked falls through to the open, which reports it.
    if (fs::is_directory(listPath, ec))
        throw BatchListError(listPath + ": is a folder, not a list");
    std::ifstream in(listPath, std::ios::binary);
    if (!in) throw BatchListError(listPath + ": cannot open the list");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() marks a read error; reaching the end of the file alone is not one.
    if (in.bad()) throw BatchListError(listPath + ": cannot read the list");
    return parseBatchList(text, listPath);
}

bool runBatch(AnalyseSession& session, const std::vector<BatchEntry>& entries, std::ostream& out) {
    bool allOk = true;
    for (const BatchEntry& e : entries) {
        // A fresh report for each entry, so nothing carries over from the previous one.
        AnalysisReport report;
        try {
            const std::vector<int16_t> samples = readRecording(e.path);
            report = session.analyse(samples, e.word, e.pair);
        } catch (const std::exception& err) {
            // Whatever goes wrong with one recording (a damaged file, memory running out) is
            // that recording's failed line; the batch goes on with the next.
            report = AnalysisReport{};
            report.word = e.word;
            report.error = failureText(e.path, err);
            // A pair entry's failed line gets an empty contrast list, so pair entries always carry
            // a list rather than null.
            if (e.pair) report.contrast = std::vector<double>{};
        }
        // The file name as written in the list, not the resolved path.
        report.file = e.file;
        allOk = allOk && report.ok;
        // One line per recording as soon as it is done, so a long batch shows its progress.
        out << reportJson(report) << '\n' << std::flush;
    }
    return allOk;
}

}  // namespace varnolt::tools
