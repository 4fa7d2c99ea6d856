// Feeds arbitrary bytes to the JSON reader alone. The reader either builds a value or throws
// Json::ParseError; anything else (a crash, a sanitizer report, an exception of another kind) is a
// finding. A value it builds is written out again as plain JSON, which must read back as the
// same tree: same kinds, same texts and names, numbers equal to the reader's own precision.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "meter/ui/JsonParseError.h"
#include "meter/ui/JsonReader.h"
#include "meter/ui/JsonValue.h"

namespace {

void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void writeText(std::string& out, const std::wstring& text) {
    out += '"';
    for (const wchar_t c : text) {
        const auto codePoint = static_cast<std::uint32_t>(c);
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (codePoint < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(codePoint));
            out += escaped;
        } else {
            appendUtf8(out, codePoint);
        }
    }
    out += '"';
}

// A number the reader's digits overflowed reads back from a number that overflows the same way.
void writeNumber(std::string& out, double number) {
    if (std::isnan(number)) {
        out += "0e999";
    } else if (std::isinf(number)) {
        out += number < 0 ? "-1e999" : "1e999";
    } else {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.17g", number);
        out += digits;
    }
}

class Writer : public boost::static_visitor<> {
public:
    explicit Writer(std::string& out) : m_out(out) {}
    void operator()(const Json::Null&) const { m_out += "null"; }
    void operator()(const std::wstring& text) const { writeText(m_out, text); }
    void operator()(double number) const { writeNumber(m_out, number); }
    void operator()(bool flag) const { m_out += flag ? "true" : "false"; }
    void operator()(const Json::Array& array) const {
        m_out += '[';
        for (std::size_t i = 0; i < array.size(); ++i) {
            if (i > 0) m_out += ',';
            boost::apply_visitor(*this, array[i]);
        }
        m_out += ']';
    }
    void operator()(const Json::Object& object) const {
        m_out += '{';
        bool first = true;
        for (const auto& [name, member] : object) {
            if (!first) m_out += ',';
            first = false;
            writeText(m_out, name);
            m_out += ':';
            boost::apply_visitor(*this, member);
        }
        m_out += '}';
    }

private:
    std::string& m_out;
};

// Digits are accumulated in double precision, so a number read from its shortest exact text
// may land an ulp or so away: that is the reader's precision, not a change of value. Below the
// normal doubles an ulp is the smallest double, whatever the number's size.
bool sameNumber(double left, double right) {
    if (std::isnan(left) || std::isnan(right)) return std::isnan(left) && std::isnan(right);
    if (left == right) return true;
    const double ulps = 4 * std::numeric_limits<double>::denorm_min();
    return std::fabs(left - right) <= std::fmax(1e-12 * std::fmax(std::fabs(left), std::fabs(right)), ulps);
}

bool same(const Json::Value& left, const Json::Value& right);

struct Compare : boost::static_visitor<bool> {
    template <class A, class B>
    bool operator()(const A&, const B&) const {
        return false;
    }
    bool operator()(const Json::Null&, const Json::Null&) const { return true; }
    bool operator()(const std::wstring& a, const std::wstring& b) const { return a == b; }
    bool operator()(double a, double b) const { return sameNumber(a, b); }
    bool operator()(bool a, bool b) const { return a == b; }
    bool operator()(const Json::Array& a, const Json::Array& b) const {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i])) return false;
        return true;
    }
    bool operator()(const Json::Object& a, const Json::Object& b) const {
        if (a.size() != b.size()) return false;
        for (auto l = a.begin(), r = b.begin(); l != a.end(); ++l, ++r)
            if (l->first != r->first || !same(l->second, r->second)) return false;
        return true;
    }
};

bool same(const Json::Value& left, const Json::Value& right) {
    return boost::apply_visitor(Compare(), left, right);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Json::Value value;
    try {
        Json::Reader reader(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
        Json::parseValue(reader, value);
    } catch (const Json::ParseError&) {
        return 0;
    }
    std::string written;
    boost::apply_visitor(Writer(written), value);
    // A number is ended by the character after it, as in a document, where one always follows.
    written += '\n';
    Json::Value again;
    try {
        Json::Reader reader(written);
        Json::parseValue(reader, again);
    } catch (const Json::ParseError&) {
        std::abort();  // what the reader built, written plainly, must read back
    }
    if (!same(value, again)) std::abort();
    return 0;
}
