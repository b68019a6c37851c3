/*
 * JsonWriter appends compact JSON to out_, and every call that writes a key or value first goes
 * through beforeValue to place commas. hasMember_ is a stack with one flag per open container:
 * open pushes it and close pops it. The flag turns true once something is written, so the next
 * item gets a leading comma. afterKey_, set by key, makes the following value skip that comma.
 * quoted escapes strings and uses utf8SequenceLength to replace bytes that are not valid UTF-8
 * with U+FFFD.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace varnolt::tools {

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when the bytes there are not one
// (overlong forms, surrogates and values above U+10FFFF included).
size_t utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    size_t len = 0;
    uint32_t cp = 0;
    if (b0 < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms of values
    // below 0x80.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence that runs past the end of the text is invalid, so each of its bytes becomes
    // U+FFFD.
    if (i + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong and out-of-range forms: E0 80 80 decodes to 0, which is below 0x800, and F4
    // 90 80 80 decodes to 0x110000, which is above 0x10FFFF.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return len;
}

}  // namespace

std::string JsonWriter::quoted(std::string_view text) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                ++i;
                continue;
            case '\\':
                out += "\\\\";
                ++i;
                continue;
            case '\b':
                out += "\\b";
                ++i;
                continue;
            case '\f':
                out += "\\f";
                ++i;
                continue;
            case '\n':
                out += "\\n";
                ++i;
                continue;
            case '\r':
                out += "\\r";
                ++i;
                continue;
            case '\t':
                out += "\\t";
                ++i;
                continue;
            default:
                break;
        }
        if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
            ++i;
            continue;
        }
        const size_t len = utf8SequenceLength(text, i);
        if (len == 0) {
            out += "\\ufffd";
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    out += '"';
    return out;
}

void JsonWriter::beforeValue() {
    // A value right after a key belongs to that key's member, so no comma goes between them.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasMember_.empty()) {
        if (hasMember_.back()) out_ += ',';
        hasMember_.back() = true;
    }
}

void JsonWriter::open(char bracket) {
    beforeValue();
    out_ += bracket;
    hasMember_.push_back(false);
}

void JsonWriter::close(char bracket) {
    // Only pops when a container is open, so the stack never underflows.
    if (!hasMember_.empty()) hasMember_.pop_back();
    out_ += bracket;
}

void JsonWriter::beginObject() {
    open('{');
}
void JsonWriter::endObject() {
    close('}');
}
void JsonWriter::beginArray() {
    open('[');
}
void JsonWriter::endArray() {
    close(']');
}

// The key counts as the member for comma purposes: key a, 1, key b, 2 inside an object gives
// {"a":1,"b":2}.
void JsonWriter::key(std::string_view name) {
    beforeValue();
    out_ += quoted(name);
    out_ += ':';
    afterKey_ = true;
}

void JsonWriter::string(std::string_view text) {
    beforeValue();
    out_ += quoted(text);
}

void JsonWriter::number(double value) {
    beforeValue();
    if (!std::isfinite(value)) {
        out_ += "null";
        return;
    }
    // The shortest text that reads back as the same double.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, res.ptr);
}

void JsonWriter::integer(long long value) {
    beforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    out_ += "null";
}

}  // namespace varnolt::tools
