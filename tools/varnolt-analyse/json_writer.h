// A small streaming JSON writer: objects, arrays, strings, numbers, booleans and null, written
// compactly into one text. Commas and escapes are handled here so callers cannot get them wrong.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varnolt::tools {

class JsonWriter {
  public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the current object.
    void key(std::string_view name);

    void string(std::string_view text);
    // Non-finite numbers have no JSON form: they are written as null.
    void number(double value);
    void integer(long long value);
    void boolean(bool value);
    void null();

    const std::string& text() const { return out_; }

    // text as a JSON string literal (quotes included). Control characters are escaped, and bytes
    // that are not valid UTF-8 become U+FFFD, so the output is always valid JSON and UTF-8.
    static std::string quoted(std::string_view text);

  private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);

    std::string out_;
    std::vector<bool> hasMember_;  // per open container: something was written into it
    bool afterKey_ = false;
};

}  // namespace varnolt::tools
