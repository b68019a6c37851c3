/*
 * Parses one JSON text by recursive descent. parseJson builds a Parser over the text, and
 * document() reads one value and then requires that only whitespace remains. The Parser holds a
 * reference to the text and a single cursor p_, which every helper advances. Malformed input
 * throws JsonError naming the cursor position. JsonValue's accessors make lookups lenient: a
 * missing member reads as a shared null value, and numbers() keeps only numeric items.
 */
#include "json_read.h"

#include <cstdlib>

namespace varnolt::evaluate {

namespace {

class Parser {
  public:
    // The text is held by reference and must outlive the parser, as it does within parseJson.
    explicit Parser(const std::string& t) : t_(t) {}

    JsonValue document() {
        JsonValue v = value();
        space();
        if (p_ != t_.size()) fail("text after the value");
        return v;
    }

  private:
    [[noreturn]] void fail(const std::string& what) {
        throw JsonError("JSON: " + what + " at character " + std::to_string(p_));
    }
    void space() {
        while (p_ < t_.size() &&
               (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r'))
            ++p_;
    }
    // Skips whitespace, then consumes c only when it is next; otherwise the cursor stays after the
    // whitespace.
    bool take(char c) {
        space();
        if (p_ < t_.size() && t_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }
    // Does not skip whitespace itself; value() has already done so.
    bool word(const char* w) {
        const std::string s(w);
        if (t_.compare(p_, s.size(), s) == 0) {
            p_ += s.size();
            return true;
        }
        return false;
    }

    std::string string() {
        expect('"');
        std::string out;
        while (true) {
            if (p_ >= t_.size()) fail("unterminated string");
            const char c = t_[p_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (p_ >= t_.size()) fail("unterminated escape");
            const char e = t_[p_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    if (p_ + 4 > t_.size()) fail("short \\u escape");
                    const unsigned cp =
                        static_cast<unsigned>(std::strtoul(t_.substr(p_, 4).c_str(), nullptr, 16));
                    p_ += 4;
                    // Enough for the tool's output: code points of the Basic Multilingual Plane.
                    if (cp < 0x80) {
                        out += static_cast<char>(cp);
                    } else if (cp < 0x800) {
                        out += static_cast<char>(0xC0 | (cp >> 6));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (cp >> 12));
                        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    }
                    break;
                }
                // \", \\, \/ and any other escaped character give the character itself.
                default:
                    out += e;
            }
        }
    }

    JsonValue value() {
        space();
        if (p_ >= t_.size()) fail("missing value");
        JsonValue v;
        const char c = t_[p_];
        if (c == '{') {
            ++p_;
            v.kind = JsonValue::Kind::Object;
            // An empty object is finished before the member loop, which would otherwise require a
            // key.
            if (take('}')) return v;
            do {
                space();
                std::string k = string();
                expect(':');
                // A repeated key keeps the value read last.
                v.members[k] = value();
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++p_;
            v.kind = JsonValue::Kind::Array;
            if (take(']')) return v;
            do v.items.push_back(value());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.kind = JsonValue::Kind::String;
            v.text = string();
        } else if (word("true")) {
            v.kind = JsonValue::Kind::Bool;
            v.boolean = true;
        } else if (word("false")) {
            v.kind = JsonValue::Kind::Bool;
        } else if (word("null")) {
        } else {
            // Anything else is read as a number; strtod sets how many characters it takes, and
            // taking none is an error.
            const char* begin = t_.c_str() + p_;
            char* end = nullptr;
            v.number = std::strtod(begin, &end);
            if (end == begin) fail("bad value");
            p_ += static_cast<size_t>(end - begin);
            v.kind = JsonValue::Kind::Number;
        }
        return v;
    }

    const std::string& t_;
    size_t p_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const {
    // One shared null instance, so a missing member can be returned by reference and chained, as
    // in v["a"]["b"].
    static const JsonValue none;
    const auto it = members.find(name);
    return it == members.end() ? none : it->second;
}

std::vector<double> JsonValue::numbers() const {
    std::vector<double> out;
    for (const JsonValue& v : items)
        if (v.kind == Kind::Number) out.push_back(v.number);
    return out;
}

JsonValue parseJson(const std::string& text) {
    // The temporary Parser lives until the end of the full expression, which covers the whole
    // parse.
    return Parser(text).document();
}

}  // namespace varnolt::evaluate
