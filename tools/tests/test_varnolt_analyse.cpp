// Tests of varnolt-analyse: its parts (JSON writer, recording reader and resampler, teacher
// phoneme codes) directly, and the built program as a child process on a fixture model set.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "hostile_recordings.h"
#include "json_writer.h"
#include "recording.h"
#include "synth_vowel.h"
#include "teacher_phonemes.h"
#include "testmodels.h"

namespace {

namespace fs = std::filesystem;
using varnolt::tools::JsonWriter;

// ---------------------------------------------------------------------------------------------
// A strict little JSON reader, enough to prove the output is valid and to look into it.

struct Json {
    // Kind says which field holds the value: b for Bool, num for Number, str for String, items for
    // Array and members for Object. The other fields keep their defaults, and a default-built Json
    // is Null.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double num = 0.0;
    std::string str;
    std::vector<Json> items;
    // std::map keeps its keys sorted, so the member order of the parsed text is lost. Tests can
    // check only which members exist and what they hold.
    std::map<std::string, Json> members;

    // Returns false for any value that is not an object, so a test can ask about a key without
    // first checking the kind.
    bool has(const std::string& k) const { return kind == Object && members.count(k) > 0; }
    // Uses map::at, so a missing key throws std::out_of_range instead of inserting an empty
    // member. Callers check has() first when a key may be absent.
    const Json& operator[](const std::string& k) const { return members.at(k); }
};

// Recursive-descent parser over a borrowed string. Each private method starts at i_, consumes one
// construct and returns false at the first character that does not fit. The partly filled Json is
// then left for the caller to drop.
class JsonReader {
  public:
    // Only a reference to text is kept, so the reader must not outlive that string. parseJson
    // builds and uses the reader within one expression.
    explicit JsonReader(const std::string& text) : t_(text) {}

    // The document, or nothing when the text is not exactly one JSON value.
    std::optional<Json> document() {
        Json v;
        if (!value(v)) return std::nullopt;
        skipSpace();
        // Trailing whitespace is allowed, but any other leftover text rejects the document. So
        // "{}x", or two values side by side, give nullopt. Empty text already fails inside
        // value().
        if (i_ != t_.size()) return std::nullopt;
        return v;
    }

  private:
    void skipSpace() {
        while (i_ < t_.size() &&
               (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r'))
            ++i_;
    }
    // Matches word at the cursor and advances past it. Near the end of the text, compare()
    // compares only the shorter tail, so a cut "tru" fails without reading past the string.
    bool literal(const char* word) {
        const std::string w(word);
        if (t_.compare(i_, w.size(), w) != 0) return false;
        i_ += w.size();
        return true;
    }
    // Chooses a parser by the first non-space character. Anything that is not a brace, bracket,
    // quote or literal goes to number(), which refuses it unless it starts with '-' or a digit.
    bool value(Json& v) {
        skipSpace();
        if (i_ >= t_.size()) return false;
        const char c = t_[i_];
        if (c == '{') return object(v);
        if (c == '[') return array(v);
        if (c == '"') {
            v.kind = Json::String;
            return string(v.str);
        }
        if (literal("true")) return v.kind = Json::Bool, v.b = true, true;
        if (literal("false")) return v.kind = Json::Bool, v.b = false, true;
        if (literal("null")) return v.kind = Json::Null, true;
        return number(v);
    }
    // Walks the JSON number grammar by hand before converting. "-0.5e+3" passes. "01" stops after
    // the '0' and leaves '1' for the caller to refuse. "1." and "1e" fail on the missing digit,
    // and a lone "-" fails at once.
    bool number(Json& v) {
        const size_t start = i_;
        if (i_ < t_.size() && t_[i_] == '-') ++i_;
        if (i_ >= t_.size() || !std::isdigit(static_cast<unsigned char>(t_[i_]))) return false;
        // A leading zero stands alone: no more integer digits are taken after it.
        if (t_[i_] == '0')
            ++i_;
        else
            while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_]))) ++i_;
        if (i_ < t_.size() && t_[i_] == '.') {
            ++i_;
            if (i_ >= t_.size() || !std::isdigit(static_cast<unsigned char>(t_[i_]))) return false;
            while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_]))) ++i_;
        }
        if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
            ++i_;
            if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
            if (i_ >= t_.size() || !std::isdigit(static_cast<unsigned char>(t_[i_]))) return false;
            while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_]))) ++i_;
        }
        v.kind = Json::Number;
        // Only the span that passed the grammar above reaches stod.
        v.num = std::stod(t_.substr(start, i_ - start));
        return true;
    }
    // Called with i_ on the opening quote; the decoded text is appended to out. Bytes of 0x80 and
    // above are copied unchanged, so UTF-8 passes through as it is.
    bool string(std::string& out) {
        ++i_;  // opening quote
        while (i_ < t_.size()) {
            const unsigned char c = static_cast<unsigned char>(t_[i_++]);
            if (c == '"') return true;
            // Unescaped control bytes are not valid JSON, so a writer that emits a raw newline or
            // NUL inside a string is caught here.
            if (c < 0x20) return false;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (i_ >= t_.size()) return false;
            const char e = t_[i_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    // All four hex digits must be present before they are read.
                    if (i_ + 4 > t_.size()) return false;
                    const unsigned cp = std::stoul(t_.substr(i_, 4), nullptr, 16);
                    i_ += 4;
                    // Enough for the tests: the Basic Multilingual Plane as UTF-8.
                    if (cp < 0x80)
                        out += static_cast<char>(cp);
                    else if (cp < 0x800) {
                        out += static_cast<char>(0xC0 | (cp >> 6));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (cp >> 12));
                        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    }
                    break;
                }
                // Any other escape letter, such as \x or \a, is not JSON.
                default:
                    return false;
            }
        }
        // Running out of text before the closing quote means an unterminated string.
        return false;
    }
    // Called on '['. An empty array is handled first because the loop needs a value before each
    // comma, so a trailing comma as in "[1,]" fails inside value().
    bool array(Json& v) {
        v.kind = Json::Array;
        ++i_;
        skipSpace();
        if (i_ < t_.size() && t_[i_] == ']') return ++i_, true;
        for (;;) {
            Json item;
            if (!value(item)) return false;
            v.items.push_back(std::move(item));
            skipSpace();
            if (i_ < t_.size() && t_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < t_.size() && t_[i_] == ']') return ++i_, true;
            return false;
        }
    }
    // Same shape as array(), with each member made of a quoted key, a colon and a value. Keys must
    // be strings, so {a:1} is refused.
    bool object(Json& v) {
        v.kind = Json::Object;
        ++i_;
        skipSpace();
        if (i_ < t_.size() && t_[i_] == '}') return ++i_, true;
        for (;;) {
            skipSpace();
            std::string key;
            if (i_ >= t_.size() || t_[i_] != '"' || !string(key)) return false;
            if (v.members.count(key)) return false;  // duplicate keys are a writer fault
            skipSpace();
            if (i_ >= t_.size() || t_[i_] != ':') return false;
            ++i_;
            Json item;
            if (!value(item)) return false;
            v.members.emplace(key, std::move(item));
            skipSpace();
            if (i_ < t_.size() && t_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < t_.size() && t_[i_] == '}') return ++i_, true;
            return false;
        }
    }

    const std::string& t_;
    size_t i_ = 0;
};

// Gives nullopt for anything that is not exactly one valid JSON value. The tests use has_value()
// as their validity check.
std::optional<Json> parseJson(const std::string& text) {
    return JsonReader(text).document();
}

// ---------------------------------------------------------------------------------------------
// JSON writer

TEST(JsonWriter, QuotesEveryStringIntoValidJsonAndUtf8) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"say \"ship\" \\ chip", "\"say \\\"ship\\\" \\\\ chip\""},
        {"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
        {std::string("\x01\x1f", 2) + std::string(1, '\0'), "\"\\u0001\\u001f\\u0000\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa4",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa4\""},
        // A Latin-1 byte, a cut multibyte sequence, an overlong '/' and a surrogate.
        {"b\xe9t", "\"b\\ufffdt\""},
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
    };
    for (const Case& c : cases) {
        const std::string q = JsonWriter::quoted(c.in);
        EXPECT_EQ(q, c.out) << c.in;
        // parseJson refuses raw control bytes, so this also proves no byte below 0x20 was left
        // unescaped.
        EXPECT_TRUE(parseJson(q).has_value()) << q;
    }
}

// Drives the writer through nested and empty containers. The expected text shows that the writer
// places commas and colons itself, with no spaces, so callers only call key() and the value
// methods in order.
TEST(JsonWriter, SeparatesMembersAndWritesNonFiniteNumbersAsNull) {
    JsonWriter w;
    w.beginObject();
    w.key("a");
    w.beginArray();
    w.number(1.0);
    w.number(-2.5);
    // JSON has no NaN or infinity, so both come out as null, as the expected text shows.
    w.number(std::numeric_limits<double>::quiet_NaN());
    w.number(std::numeric_limits<double>::infinity());
    w.number(0.1);
    w.endArray();
    w.key("b");
    w.beginObject();
    w.endObject();
    w.key("c");
    w.beginArray();
    w.beginArray();
    // integer() writes whole numbers with no decimal point: -100.
    w.integer(-100);
    w.endArray();
    w.beginArray();
    w.endArray();
    w.endArray();
    w.key("d");
    w.boolean(false);
    w.key("e");
    w.null();
    w.endObject();
    EXPECT_EQ(w.text(),
              "{\"a\":[1,-2.5,null,null,0.1],\"b\":{},\"c\":[[-100],[]],\"d\":false,\"e\":null}");
    ASSERT_TRUE(parseJson(w.text()).has_value());
    // Compared with == on purpose: the text "0.1" must read back as the very same double, not a
    // near one.
    EXPECT_EQ((*parseJson(w.text()))["a"].items[4].num, 0.1);  // shortest text, same double
}

// ---------------------------------------------------------------------------------------------
// Resampling and reading recordings

std::vector<double> tone(double hz, int rate, double seconds, double amplitude = 0.5) {
    // The sample count is seconds × rate, truncated: 0.5 s at 22050 Hz gives 11025 samples. The
    // phase starts at zero, so the same tone made at another rate lines up sample for sample.
    std::vector<double> x(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate);
    return x;
}

TEST(Resample, KeepsATonePassBandAndTheLength) {
    struct Case {
        int from, to;
        double hz;
    };
    // Each tone lies below half of both rates, so it must pass unchanged. 15000 Hz fits under the
    // 22050 Hz limit of 44.1 kHz, and 9000 Hz under the 11025 Hz limit of 22.05 kHz.
    const Case cases[] = {{22050, 44100, 1000.0},
                          {48000, 44100, 3000.0},
                          {8000, 44100, 440.0},
                          {96000, 44100, 15000.0},
                          {44100, 22050, 9000.0}};
    for (const Case& c : cases) {
        const std::vector<double> in = tone(c.hz, c.from, 0.5);
        const std::vector<double> out = varnolt::tools::resample(in, c.from, c.to);
        // The output length is the input length scaled by to/from in integer arithmetic. For
        // example, 24000 samples at 48000 Hz give 22050 at 44100 Hz.
        EXPECT_EQ(out.size(), in.size() * static_cast<size_t>(c.to) / static_cast<size_t>(c.from));
        // The reference is the same tone made directly at the target rate, so both phase and
        // amplitude must be kept.
        const std::vector<double> want = tone(c.hz, c.to, 0.5);
        double worst = 0.0;
        // The filter reaches a few ms beyond the signal's ends; judge the middle.
        for (size_t m = out.size() / 10; m < out.size() * 9 / 10; ++m)
            worst = std::max(worst, std::fabs(out[m] - want[m]));
        // The bound is absolute against an amplitude of 0.5, so about 0.4 percent of the peak.
        EXPECT_LT(worst, 2e-3) << c.from << " -> " << c.to << " at " << c.hz << " Hz";
    }
}

TEST(Resample, RemovesWhatTheLowerRateCannotHold) {
    // 30 kHz fits 96 kHz but not 44.1 kHz: it must not fold back to 14.1 kHz.
    const std::vector<double> out =
        varnolt::tools::resample(tone(30000.0, 96000, 0.5), 96000, 44100);
    double energy = 0.0;
    size_t n = 0;
    for (size_t m = out.size() / 10; m < out.size() * 9 / 10; ++m, ++n) energy += out[m] * out[m];
    // The input tone has an RMS of 0.5/√2, about 0.35. What is left must be more than 300 times
    // weaker.
    EXPECT_LT(std::sqrt(energy / n), 1e-3);
}

// Settings copied into libsndfile's SF_INFO when writing.
struct WavSpec {
    int rate;
    int channels;
    int format;  // SF_FORMAT_*
};

// Writes interleaved doubles through libsndfile in the given container and sample format. A failed
// open ends only this helper, because ASSERT returns from the void function, not from the calling
// test.
void writeSound(const std::string& path, const WavSpec& format,
                const std::vector<double>& interleaved) {
    SF_INFO info{};
    info.samplerate = format.rate;
    info.channels = format.channels;
    info.format = format.format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // Clipping is switched off, so the writing side does not limit values beyond ±1, such as 1.5.
    // The reader under test must do that limiting.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    const auto frames =
        static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(format.channels));
    EXPECT_EQ(sf_writef_double(f, interleaved.data(), frames), frames);
    sf_close(f);
}

// s holds interleaved samples. sf_write_short counts samples, not frames, so the length must be a
// multiple of channels.
void writeSamples16(const std::string& path, const std::vector<int16_t>& s, int rate = 44100,
                    int channels = 1) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_write_short(f, s.data(), static_cast<sf_count_t>(s.size())),
              static_cast<sf_count_t>(s.size()));
    sf_close(f);
}

// Writes raw bytes and truncates any older file. Used for hand-made or damaged files.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Returns the whole file as bytes; a missing file gives an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A 22050 Hz stereo version of a 44100 Hz mono signal: every second sample on both channels.
std::vector<int16_t> stereoHalfRate(const std::vector<int16_t>& mono) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < mono.size(); i += 2) {
        out.push_back(mono[i]);
        out.push_back(mono[i]);
    }
    return out;
}

TEST(ReadRecording, TakesTheAnalysisFormatAsItIsAndConvertsOthers) {
    lumerise::TempDir dir("varnolt_analyse");
    // The analysis format: read sample for sample.
    std::vector<int16_t> direct(1000);
    // The narrowing cast wraps the shifted product into -32768..32767. Every value is in range and
    // neighbours differ widely, so only a sample-for-sample copy matches.
    for (size_t i = 0; i < direct.size(); ++i)
        direct[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    writeSamples16(dir.path() + "direct.wav", direct);
    EXPECT_EQ(varnolt::tools::readRecording(dir.path() + "direct.wav"), direct);

    // Float stereo: channels averaged, x 32768 rounded half up, limited to 16 bits.
    writeSound(dir.path() + "float.wav", {44100, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
               {0.5, 0.0, -1.0, -1.0, 1.5, 1.5, 0.1, -0.1, -3.0 / 65536, -3.0 / 65536});
    // Worked through: (0.5 + 0)/2 × 32768 = 8192. -1 gives -32768. 1.5 gives 49152, limited to
    // 32767. 0.1 and -0.1 cancel to 0. -3/65536 × 32768 = -1.5, rounded half up to -1.
    EXPECT_EQ(varnolt::tools::readRecording(dir.path() + "float.wav"),
              (std::vector<int16_t>{8192, -32768, 32767, 0, -1}));

    // 22050 Hz stereo 16-bit: twice the frames at 44100 Hz, and the tone survives.
    std::vector<int16_t> half;
    for (double v : tone(500.0, 22050, 0.4, 0.4)) {
        // The same 16-bit value goes to both channels, so averaging them changes nothing and only
        // the rate conversion is tested.
        half.push_back(varnolt::tools::toPcm16(v));
        half.push_back(varnolt::tools::toPcm16(v));
    }
    writeSamples16(dir.path() + "stereo22k.wav", half, 22050, 2);
    const std::vector<int16_t> got = varnolt::tools::readRecording(dir.path() + "stereo22k.wav");
    // 0.4 s at 22050 Hz is 8820 frames, stored as 17640 samples. At 44100 Hz mono, the same 0.4 s
    // is also 17640 samples, so the two sizes agree.
    ASSERT_EQ(got.size(), half.size());  // frames x 2, one channel
    const std::vector<double> want = tone(500.0, 44100, 0.4, 0.4);
    for (size_t i = got.size() / 10; i < got.size() * 9 / 10; ++i)
        ASSERT_NEAR(got[i], want[i] * 32768.0, 20.0) << i;
}

TEST(ReadRecording, DamagedFilesGiveOneLineNamingTheFile) {
    lumerise::TempDir dir("varnolt_analyse");
    // One second of a constant 1000. The cut copies below therefore lose most of the audio their
    // header declares.
    std::vector<int16_t> s(44100, 1000);
    writeSamples16(dir.path() + "good.wav", s);
    const std::string good = readBytes(dir.path() + "good.wav");
    writeBytes(dir.path() + "empty.wav", "");
    writeBytes(dir.path() + "garbage.wav",
               "this is not audio at all, just text pretending to be a wave file");
    // 30 bytes end inside the header. 2000 bytes keep the header but only part of the 88200 data
    // bytes that one second of 16-bit mono holds.
    writeBytes(dir.path() + "header-cut.wav", good.substr(0, 30));
    writeBytes(dir.path() + "data-cut.wav", good.substr(0, 2000));
    for (const char* name :
         {"missing.wav", "empty.wav", "garbage.wav", "header-cut.wav", "data-cut.wav"}) {
        const std::string path = dir.path() + name;
        try {
            varnolt::tools::readRecording(path);
            ADD_FAILURE() << name << " was read";
        } catch (const varnolt::tools::RecordingError& e) {
            const std::string what = e.what();
            // rfind from position 0 tests for a prefix. The message must start with the path and
            // ": ", carry text after it, and stay on one line.
            EXPECT_EQ(what.rfind(path + ": ", 0), 0u) << what;
            EXPECT_GT(what.size(), path.size() + 2) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

// Headers that claim what no voice recording is, or more audio than the file holds, are refused
// from the header or after one block, never after allocating or decoding what they claim.
TEST(ReadRecording, RefusesHeadersBeyondTheLimits) {
    namespace hostile = varnolt::tools::hostile;
    lumerise::TempDir dir("varnolt_analyse");
    const std::string d = dir.path();
    // Rates just outside the accepted 8000 to 192000 Hz, far below and far above it.
    hostile::writeWav(d + "1hz.wav", 1, 1, 2000);
    hostile::writeWav(d + "655khz.wav", 655349, 1, 2000);
    hostile::writeWav(d + "7999hz.wav", 7999, 1, 2000);
    hostile::writeWav(d + "9ch.wav", 44100, 9, 100);
    // Ten minutes of eight channels at 176.4 kHz claimed by a file that holds a tenth of a second.
    hostile::writeFlacClaiming(d + "claims10min.flac", 176400, 8, 17640, 600ull * 176400);
    // 601 s at 8000 Hz is 4808000 frames, one second past the 600 s limit.
    hostile::writeFlacClaiming(d + "claims601s.flac", 8000, 1, 8000, 601ull * 8000);
    struct Case {
        const char* name;
        const char* says;
    };
    // The ten-minute file claims 600 × 176400 = 105840000 frames. That is within the 600 s limit,
    // so it is refused only when its data runs out after 17640 frames. The 601 s file is refused
    // on its declared length alone.
    const Case cases[] = {
        {"1hz.wav", "sample rate 1 Hz is outside 8000 to 192000 Hz"},
        {"655khz.wav", "sample rate 655349 Hz is outside"},
        {"7999hz.wav", "sample rate 7999 Hz is outside"},
        {"9ch.wav", "declares 9 channels; 1 to 8 are accepted"},
        {"claims10min.flac", "cut short (read 17640 of 105840000 frames"},
        {"claims601s.flac", "longer than 600 s"},
    };
    for (const Case& c : cases) {
        const std::string path = d + c.name;
        try {
            varnolt::tools::readRecording(path);
            ADD_FAILURE() << c.name << " was read";
        } catch (const varnolt::tools::RecordingError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // The limits themselves are accepted: 8 kHz and 192 kHz, eight channels.
    hostile::writeWav(d + "8k.wav", 8000, 8, 800);
    hostile::writeWav(d + "192k.wav", 192000, 1, 19200);
    // 800 frames at 8000 Hz and 19200 at 192000 Hz are both a tenth of a second, which is 4410
    // samples at 44100 Hz. The eight channels are averaged into one.
    EXPECT_EQ(varnolt::tools::readRecording(d + "8k.wav").size(), 4410u);
    EXPECT_EQ(varnolt::tools::readRecording(d + "192k.wav").size(), 4410u);
}

// Fed in blocks of any size, the resampler gives exactly what it gives over the whole signal,
// also for a rate pair with too many phases to tabulate.
TEST(Resample, BlockByBlockEqualsWhole) {
    // 191999 is odd and not a multiple of 3, 5 or 7. It therefore shares no factor with 44100 =
    // 2²·3²·5²·7², and the rate ratio cannot be reduced.
    for (const int from : {22050, 48000, 191999}) {
        const std::vector<double> in = tone(440.0, from, 0.15);
        const std::vector<double> whole = varnolt::tools::resample(in, from, 44100);
        // Blocks of 1 test every piece of state carried between calls, and 777 ends blocks at
        // uneven points. 65536 exceeds every input here (0.15 s at 191999 Hz is 28799 samples), so
        // the whole signal goes in with one push.
        for (const size_t block : {size_t(1), size_t(777), size_t(65536)}) {
            // push appends to out whatever it can already produce. finish adds the rest, so it
            // must come after the last push.
            varnolt::tools::Resampler r(from, 44100);
            std::vector<double> out;
            for (size_t i = 0; i < in.size(); i += block)
                r.push(in.data() + i, std::min(block, in.size() - i), out);
            r.finish(out);
            // Exact equality: the streaming path must do the same arithmetic, in the same order,
            // as resample().
            EXPECT_EQ(out, whole) << from << " Hz in blocks of " << block;
        }
    }
    // The interpolated kernel keeps the tone as well as the tabulated one does.
    const std::vector<double> out =
        varnolt::tools::resample(tone(3000.0, 191999, 0.5), 191999, 44100);
    const std::vector<double> want = tone(3000.0, 44100, 0.5);
    double worst = 0.0;
    for (size_t m = out.size() / 10; m < out.size() * 9 / 10; ++m)
        worst = std::max(worst, std::fabs(out[m] - want[m]));
    EXPECT_LT(worst, 2e-3);
}

// ---------------------------------------------------------------------------------------------
// Teacher phoneme codes

lumerise::TeacherWord wordWithCodes(std::vector<int> codes) {
    // Starts from the fixture word so every other field stays valid; only the phoneme matrix is
    // replaced.
    lumerise::TeacherWord w = lumerise::sampleTeacherWord();
    const int n = static_cast<int>(codes.size());
    // Two rows: codes on top and times 0, 100, 200, … below, plus one closing column with code
    // -100 and time 100·n. For example, {5, 5} gives [[5, 5, -100], [0, 100, 200]].
    w.phoneme = lumerise::IMat(2, n + 1);
    for (int c = 0; c < n; ++c) {
        w.phoneme[0][c] = codes[static_cast<size_t>(c)];
        w.phoneme[1][c] = 100 * c;
    }
    w.phoneme[0][n] = -100;
    w.phoneme[1][n] = 100 * n;
    return w;
}

TEST(TeacherPhonemes, ReadTheCodesAsTheEngineFindsThem) {
    using lumerise::WordFiles;
    lumerise::TempDir dir("varnolt_analyse");
    const std::string& root = dir.path();
    // "both": the combined file wins over the separate one.
    lumerise::writeTeacherWord(root, "Torvin", "both", wordWithCodes({-9, 2, -1}),
                               WordFiles::Combined);
    // Written after the combined file with the same key. The expected {-9, 2, -1} shows the
    // combined file is read, not whichever file came last.
    lumerise::writeTeacherWord(root, "Torvin", "both", wordWithCodes({5, 5}), WordFiles::Separate);
    lumerise::writeTeacherWord(root, "Torvin", "sep", wordWithCodes({-3, 13}), WordFiles::Separate);
    // "partner": only the male voice of the accent has it.
    lumerise::writeTeacherWord(root, "Torvin", "partner", wordWithCodes({1, -2, 4}),
                               WordFiles::Combined);
    // "own": both voices have it; the female voice reads its own.
    lumerise::writeTeacherWord(root, "Torvin", "own", wordWithCodes({1}), WordFiles::Separate);
    lumerise::writeTeacherWord(root, "Lessa", "own", wordWithCodes({7, -8}), WordFiles::Separate);
    // "damaged": a header without its tabs does not send the reader to the partner.
    lumerise::writeTextFile(root + "words_dat/Lessa/damaged_all.dat", "garbage\n1 2 3\n");
    // Torvin has this word, so a reader that fell back to the partner would give {1} instead of
    // nothing.
    lumerise::writeTeacherWord(root, "Torvin", "damaged", wordWithCodes({1}), WordFiles::Separate);

    struct Case {
        const char* voice;
        const char* key;
        std::optional<std::vector<int>> codes;
    };
    const Case cases[] = {
        {"Torvin", "both", std::vector<int>{-9, 2, -1}},
        {"Torvin", "sep", std::vector<int>{-3, 13}},
        {"Lessa", "partner", std::vector<int>{1, -2, 4}},
        {"Lessa", "own", std::vector<int>{7, -8}},
        {"torvin", "own", std::vector<int>{1}},  // an unknown name is voice 0
        {"Lessa", "damaged", std::nullopt},
        {"Odran", "partner", std::nullopt},  // another accent's folders hold nothing
        {"Torvin", "nothing", std::nullopt},
    };
    // Each case compares the whole optional, so an absent answer must be nullopt, not an empty
    // list.
    for (const Case& c : cases)
        EXPECT_EQ(varnolt::tools::expectedPhonemeCodes(root, c.voice, c.key), c.codes)
            << c.voice << " " << c.key;
}

// ---------------------------------------------------------------------------------------------
// The program

struct ProgramRun {
    // Stays -1 until a run fills it in.
    int status = -1;
    std::string out, err;
};

// Runs the built program with the arguments and collects what it prints.
ProgramRun runProgram(const std::vector<std::string>& args) {
    // argv[0] is the built program's path as the build defines it; the test's arguments follow
    // unchanged.
    std::vector<std::string> argv{VARNOLT_ANALYSE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    varnolt::tools::ChildRun child = varnolt::tools::runProgram(argv);
    // Returns the exit code together with everything the program wrote to stdout and stderr.
    return {child.exitCode, std::move(child.out), std::move(child.err)};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops the '\n' but keeps a '\r'. A final newline adds no empty line, so "a\nb\n"
    // gives two lines.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Every key of a report, with the kinds its values may have.
::testing::AssertionResult isReport(const std::string& line, bool pair) {
    const std::optional<Json> doc = parseJson(line);
    if (!doc || doc->kind != Json::Object)
        return ::testing::AssertionFailure() << "not a JSON object: " << line;
    const Json& r = *doc;
    const std::pair<const char*, Json::Kind> keys[] = {
        {"file", Json::String},       {"word", Json::String},        {"ok", Json::Bool},
        {"totalScore", Json::Number}, {"phonemes", Json::Array},     {"vowelTracks", Json::Array},
        {"userPitch", Json::Array},   {"teacherPitch", Json::Array}, {"userLoud", Json::Array},
        {"teacherLoud", Json::Array}, {"normGain", Json::Number},    {"wordStart", Json::Number},
        {"wordEnd", Json::Number},    {"elapsedMs", Json::Number}};
    for (const auto& [key, kind] : keys)
        if (!r.has(key) || r[key].kind != kind)
            return ::testing::AssertionFailure() << "key " << key << ": " << line;
    // These two keys may hold null, so here only their presence is checked; their kinds are
    // checked below.
    if (!r.has("error") || !r.has("contrast"))
        return ::testing::AssertionFailure() << "error or contrast missing";
    // ok decides the rest. A success has a null error and a score from 0 to 100. A failure must
    // carry a non-empty error text.
    if (r["ok"].b) {
        if (r["error"].kind != Json::Null)
            return ::testing::AssertionFailure() << "error beside ok";
        if (r["totalScore"].num < 0.0 || r["totalScore"].num > 100.0)
            return ::testing::AssertionFailure() << "score";
    } else if (r["error"].kind != Json::String || r["error"].str.empty()) {
        return ::testing::AssertionFailure() << "a failure without its error text: " << line;
    }
    if (r["contrast"].kind != (pair ? Json::Array : Json::Null))
        return ::testing::AssertionFailure() << "contrast: " << line;
    for (const Json& p : r["phonemes"].items)
        for (const char* k : {"code", "heard", "score", "userStartMs", "userEndMs",
                              "teacherStartMs", "teacherEndMs"})
            if (!p.has(k)) return ::testing::AssertionFailure() << "phoneme key " << k;
    // Each vowel track holds user and teacher lists, and every point in them is a two-element
    // array.
    for (const Json& v : r["vowelTracks"].items)
        for (const char* k : {"user", "teacher"}) {
            if (!v.has(k) || v[k].kind != Json::Array)
                return ::testing::AssertionFailure() << "vowel key " << k;
            for (const Json& point : v[k].items)
                if (point.kind != Json::Array || point.items.size() != 2)
                    return ::testing::AssertionFailure() << "point";
        }
    return ::testing::AssertionSuccess();
}

class VarnoltAnalyse : public ::testing::Test {
  protected:
    // Runs once before all tests of the suite. It writes the models, the teacher word "ship" in
    // both file layouts, and the recordings into one temporary folder. Every test shares that
    // folder and some add to it, so no test may change these files in place.
    static void SetUpTestSuite() {
        dir_ = new lumerise::TempDir("varnolt_analyse");
        lumerise::writeTestModels(data() + "/");
        lumerise::writeTeacherWord(data() + "/", "Torvin", "ship", lumerise::sampleTeacherWord(),
                                   lumerise::WordFiles::Both);
        lumerise::synth::VowelSpec vowelShape;
        vowelShape.voiced = 0.4;
        vowelShape.lead = vowelShape.tail = 0.3;
        // voiced.wav is the plain case. stereo22k.wav is the same sound at half the rate on two
        // channels.
        const std::vector<int16_t> vowel = lumerise::synth::synthVowel(vowelShape);
        fs::create_directories(root() + "rec");
        writeSamples16(root() + "rec/voiced.wav", vowel);
        writeSamples16(root() + "rec/stereo22k.wav", stereoHalfRate(vowel), 22050, 2);
        writeBytes(root() + "rec/garbage.wav", "RIFF\x10\0\0\0WAVEjunkjunkjunk");
        // The first 5000 bytes of voiced.wav: a valid header whose data stops early.
        writeBytes(root() + "rec/cut.wav", readBytes(root() + "rec/voiced.wav").substr(0, 5000));
        varnolt::tools::hostile::writeFlacClaiming(root() + "rec/claims10min.flac", 176400, 8,
                                                   17640, 600ull * 176400);
        fs::create_directories(root() + "out");
    }
    static void TearDownTestSuite() {
        // dir_ was made with new in SetUpTestSuite. Deleting it ends the folder object's lifetime
        // after the last test of the suite.
        delete dir_;
        dir_ = nullptr;
    }
    static std::string root() { return dir_->path(); }
    static std::string data() { return root() + "models"; }  // not ending in '/': the tool adds it
    static ProgramRun run(const std::vector<std::string>& args) { return runProgram(args); }

    // Static, so the one folder lasts across the whole suite instead of being made per test.
    static lumerise::TempDir* dir_;
};
lumerise::TempDir* VarnoltAnalyse::dir_ = nullptr;

TEST_F(VarnoltAnalyse, HelpDescribesTheCommandLine) {
    const ProgramRun r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    // rfind from 0 checks that the usage line opens the help text.
    EXPECT_EQ(r.out.rfind("Usage: varnolt-analyse --data DIR", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--batch LIST.tsv"), std::string::npos);
}

TEST_F(VarnoltAnalyse, BadUsageExitsWith2AndSaysWhy) {
    const std::string wav = root() + "rec/voiced.wav";
    // A folder whose path with its closing '/' is 101 characters, and one of exactly 100.
    std::string longOut = root() + "out/";
    // Pads with 'x' to 100 characters, so adding the closing '/' makes 101.
    longOut += std::string(101 - 1 - longOut.size(), 'x');
    fs::create_directories(longOut);
    const std::string d = root();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{}, "--data DIR is required"},
        {{"--data", d, wav}, "--word KEY is required"},
        {{"--data", d, "--word", "ship"}, "no recording given"},
        {{"--data", d, "--word", "ship", wav, wav}, "more than one recording"},
        {{"--data", d + "nowhere", "--word", "ship", wav}, "does not exist"},
        {{"--data", d, "--word", "ship", "--loud", wav}, "unknown option --loud"},
        {{"--data", d, "--word", "ship", "--word", "chip", wav}, "--word given twice"},
        {{"--data", d, "--word"}, "--word needs a value"},
        {{"--data", d, "--word", "ship", "--pair", "Ship or chip", wav}, "--pair needs --place"},
        {{"--data", d, "--word", "ship", "--pair", "Ship or chip", "--place", "3", wav},
         "--place must be 1 or 2"},
        {{"--data", d, "--word", "ship", "--pair", "Ship or chip", "--place", "1", "--pair-arg",
          "x", wav},
         "--pair-arg must be an integer"},
        {{"--data", d, "--word", "ship", "--place", "1", wav}, "need --pair"},
        {{"--data", d, "--out", longOut, "--word", "ship", wav}, "longer than 100 characters"},
        {{"--data", d, "--batch", root() + "list.tsv", "--word", "ship"},
         "--batch takes no recording"},
    };
    // Every refusal must exit with 2, print nothing to stdout and start stderr with the program
    // name.
    for (const Case& c : cases) {
        const ProgramRun r = run(c.args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_TRUE(r.out.empty()) << shown;
        EXPECT_EQ(r.err.rfind("varnolt-analyse: ", 0), 0u) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << shown << "\n" << r.err;
    }
    // 100 characters are what the engine keeps: accepted.
    longOut.pop_back();
    ASSERT_EQ(longOut.size() + 1, 100u);
    fs::create_directories(longOut);
    // Only the usage refusal is ruled out here; whether the analysis itself succeeds does not
    // matter.
    EXPECT_NE(run({"--data", data(), "--out", longOut, "--word", "ship", wav}).status, 2);
}

TEST_F(VarnoltAnalyse, UnreadableRecordingExitsWith2InOneLineNamingTheFile) {
    // none.wav does not exist, so all three kinds of failure are covered: unreadable, cut short
    // and absent.
    for (const char* name : {"rec/garbage.wav", "rec/cut.wav", "rec/none.wav"}) {
        const std::string wav = root() + name;
        const ProgramRun r = run({"--data", data(), "--word", "ship", wav});
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_TRUE(r.out.empty()) << name;
        // The whole of stderr must be one line, and it must contain the path followed by ": ".
        ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(wav + ": "), std::string::npos) << r.err;
    }
}

// A damaged model file stops the tool with a message naming that file and what is wrong.
TEST_F(VarnoltAnalyse, DamagedModelFileIsNamedWithWhatIsWrong) {
    const std::string damaged = root() + "damaged-models";
    // Works on a copy, so the shared models stay intact for later tests.
    fs::copy(data(), damaged, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string file = damaged + "/datafiles_dat/ffth_mean.dat";
    ASSERT_TRUE(fs::exists(file));
    // Rows of three and two numbers, which the message must call unequal.
    writeBytes(file, "1 2 3\n4 5\n");
    const ProgramRun r = run({"--data", damaged, "--word", "ship", root() + "rec/voiced.wav"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Unequal"), std::string::npos) << r.err;
}

TEST_F(VarnoltAnalyse, MissingModelsExitWith2) {
    // The folder exists but is empty. The check that --data exists therefore passes, and the
    // failure has to come from loading the models.
    fs::create_directories(root() + "empty");
    const ProgramRun r =
        run({"--data", root() + "empty", "--word", "ship", root() + "rec/voiced.wav"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("cannot load the models"), std::string::npos) << r.err;
}

// Whether the analysis of the fixture succeeds depends on the engine; either way the report is
// complete, its status matches ok, and a success is scored in full.
TEST_F(VarnoltAnalyse, PrintsOneCompleteReportPerRecording) {
    struct Case {
        const char* wav;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {"rec/voiced.wav", {}},
        {"rec/stereo22k.wav", {"--voice", "Lessa", "--female"}},  // Lessa reads Torvin's word
        {"rec/voiced.wav", {"--pair", "Ship or chip", "--place", "2", "--pair-arg", "1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--data", data(), "--out", root() + "out", "--word", "ship"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(root() + c.wav);
        const ProgramRun r = run(args);
        const std::vector<std::string> out = lines(r.out);
        ASSERT_EQ(out.size(), 1u) << r.out << r.err;
        // Only the case whose extras start with --pair expects a contrast array.
        const bool pair = !c.extra.empty() && c.extra[0] == "--pair";
        ASSERT_TRUE(isReport(out[0], pair)) << c.wav;
        const Json rep = *parseJson(out[0]);
        EXPECT_EQ(rep["file"].str, root() + c.wav);
        EXPECT_EQ(rep["word"].str, "ship");
        // The exit status follows the report: 0 when ok, 1 when the analysis failed.
        EXPECT_EQ(r.status, rep["ok"].b ? 0 : 1) << out[0];
        if (rep["ok"].b) {
            // The fixture word "ship" expects -9, 2, -1; starting with a consonant, it gets no
            // leading slot for the minimal-pair test.
            const std::vector<Json>& phonemes = rep["phonemes"].items;
            ASSERT_EQ(phonemes.size(), 3u) << out[0];
            const int codes[] = {-9, 2, -1};
            for (size_t k = 0; k < 3; ++k) {
                EXPECT_EQ(phonemes[k]["code"].num, codes[k]) << out[0];
                EXPECT_LE(phonemes[k]["userStartMs"].num, phonemes[k]["userEndMs"].num);
            }
            EXPECT_EQ(phonemes[1]["teacherStartMs"].num, 120);  // the teacher's file: 0 120 260 400
            EXPECT_EQ(phonemes[1]["teacherEndMs"].num, 260);
            EXPECT_EQ(rep["teacherPitch"].items.size(), 200u);
            if (pair) {
                // A pair run gives one contrast entry per phoneme.
                EXPECT_EQ(rep["contrast"].items.size(), phonemes.size());
            }
        }
    }
}

TEST_F(VarnoltAnalyse, BatchReportsEveryLineAndGoesOnAfterAnUnreadableFile) {
    const std::string list = root() + "rec/list.tsv";
    // The list mixes a comment, a blank line, names relative to the list's folder, an absolute
    // path ending in CRLF, a pair line with place and arg, and a file that claims more audio than
    // it holds.
    writeBytes(list,
               "# recordings of the fixture word\n"
               "\n"
               "voiced.wav\tship\n"
               "garbage.wav\tship\n" +
                   root() + "rec/stereo22k.wav\tship\r\n" +
                   "voiced.wav\tship\tShip or chip\t1\t0\n" + "claims10min.flac\tship\n" +
                   "voiced.wav\tship\n");
    const ProgramRun r = run({"--data", data(), "--batch", list});
    const std::vector<std::string> out = lines(r.out);
    // Comment and blank lines give no report. Each of the six recording lines gives one, whether
    // or not it can be read.
    ASSERT_EQ(out.size(), 6u) << r.out << r.err;
    // Files as the list names them, in list order.
    const std::string files[] = {"voiced.wav", "garbage.wav",      root() + "rec/stereo22k.wav",
                                 "voiced.wav", "claims10min.flac", "voiced.wav"};
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(isReport(out[i], i == 3)) << out[i];
        EXPECT_EQ((*parseJson(out[i]))["file"].str, files[i]);
    }
    const Json bad = *parseJson(out[1]);
    EXPECT_FALSE(bad["ok"].b);
    // The error names the file resolved against the list's folder, while "file" keeps the name as
    // the list wrote it.
    EXPECT_NE(bad["error"].str.find(root() + "rec/garbage.wav: "), std::string::npos) << out[1];
    const Json claims = *parseJson(out[4]);
    EXPECT_FALSE(claims["ok"].b);
    EXPECT_NE(claims["error"].str.find(root() + "rec/claims10min.flac: "), std::string::npos)
        << out[4];
    // The recordings after the bad ones are analysed as the first one was.
    EXPECT_EQ((*parseJson(out[5]))["ok"].b, (*parseJson(out[0]))["ok"].b) << out[5];
    // Some lines failed, so the status is 1; it is not 2, because the list itself was usable.
    EXPECT_EQ(r.status, 1);
}

TEST_F(VarnoltAnalyse, BatchListThatCannotBeUsedExitsWith2BeforeAnyAnalysis) {
    const std::string list = root() + "rec/broken.tsv";
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"voiced.wav\tship\n\nvoiced.wav\n", "broken.tsv:3: expected a wav path and a word key"},
        {"voiced.wav\tship\tShip or chip\t3\n", "broken.tsv:1: the pair's place must be 1 or 2"},
        {"voiced.wav\tship\tShip or chip\n", "broken.tsv:1: the pair's place must be 1 or 2"},
        {"voiced.wav\tship\tShip or chip\t1\tone\n",
         "broken.tsv:1: the pair arg must be an integer"},
    };
    for (const Case& c : cases) {
        writeBytes(list, c.text);
        const ProgramRun r = run({"--data", data(), "--batch", list});
        EXPECT_EQ(r.status, 2) << c.text;
        // stdout stays empty: no line is analysed until the whole list has been checked.
        EXPECT_TRUE(r.out.empty()) << c.text;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // A list file that cannot be opened is refused the same way.
    const ProgramRun missing = run({"--data", data(), "--batch", root() + "rec/absent.tsv"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("absent.tsv: cannot open the list"), std::string::npos)
        << missing.err;
}

// Several jobs analyse the list side by side; what they print is what one job prints, line for
// line in list order (only the time each analysis took may differ), and so is the exit status.
TEST_F(VarnoltAnalyse, BatchWithSeveralJobsPrintsWhatOneJobPrintsInListOrder) {
    const std::string list = root() + "rec/jobs.tsv";
    // Seven lines mixing good, unreadable, cut and pair recordings, so the order check covers
    // failures as well as successes.
    writeBytes(list,
               "voiced.wav\tship\n"
               "garbage.wav\tship\n"
               "stereo22k.wav\tship\n"
               "voiced.wav\tship\tShip or chip\t1\t0\n"
               "cut.wav\tship\n"
               "voiced.wav\tship\tShip or chip\t2\t1\n"
               "stereo22k.wav\tship\n");
    auto withoutTimes = [](const std::string& text) {
        std::vector<std::string> out = lines(text);
        for (std::string& line : out) {
            const size_t at = line.find("\"elapsedMs\":");
            // Erases from the key up to the next '}'. This removes the time each analysis took,
            // the only part allowed to differ, and anything after it in that object.
            if (at != std::string::npos) line.erase(at, line.find('}', at) - at);
        }
        return out;
    };
    const ProgramRun one = run({"--data", data(), "--batch", list, "--jobs", "1"});
    ASSERT_EQ(lines(one.out).size(), 7u) << one.out << one.err;
    for (const char* jobs : {"2", "3"}) {
        const ProgramRun many = run({"--data", data(), "--batch", list, "--jobs", jobs});
        // Whole line lists are compared, so the content and the order must both match.
        EXPECT_EQ(withoutTimes(many.out), withoutTimes(one.out)) << "--jobs " << jobs;
        EXPECT_EQ(many.status, one.status);
    }
    // Without --jobs there is one job per processor, with the same lines.
    EXPECT_EQ(withoutTimes(run({"--data", data(), "--batch", list}).out), withoutTimes(one.out));

    // A count of 0 or a word is refused, and so is --jobs without --batch.
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"--data", data(), "--batch", list, "--jobs", "0"}, "--jobs must be a whole number"},
        {{"--data", data(), "--batch", list, "--jobs", "two"}, "--jobs must be a whole number"},
        {{"--data", data(), "--word", "ship", "--jobs", "2", root() + "rec/voiced.wav"},
         "--jobs goes with --batch"},
    };
    for (const auto& [args, says] : refused) {
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    }
}

// The course mode reads the program's database through its client: a build without the program
// says so; a build with it runs the mode (fuller tests beside the client).
TEST_F(VarnoltAnalyse, CourseModeIsThereExactlyWhenTheProgramIsBuilt) {
    const std::string wav = root() + "rec/voiced.wav";
    // Course mode takes --db and --item in place of --data and --word. Given a database file that
    // does not exist, it must exit with 2 with or without course support.
    const ProgramRun r = run({"--course", "--db", root() + "absent.db", "--item", "ship", wav});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
#ifdef VARNOLT_ANALYSE_COURSE
    // With course support, the refusal names the missing database.
    EXPECT_NE(r.err.find("the database " + root() + "absent.db does not exist"), std::string::npos)
        << r.err;
#else
    // Without course support, the program says so.
    EXPECT_NE(r.err.find("this build has no course support"), std::string::npos) << r.err;
#endif
    // After "--" the word is a file name, as every option is.
    const ProgramRun file = run({"--data", data(), "--word", "ship", "--", "--course"});
    EXPECT_EQ(file.status, 2);
    EXPECT_NE(file.err.find("--course"), std::string::npos) << file.err;
    EXPECT_EQ(file.err.find("course support"), std::string::npos) << file.err;
}

}  // namespace
