#pragma once
// A regular expression compiled by its first use instead of at program start. The head replies and
// host commands keep their patterns at namespace scope, beside the code that reads them; compiling
// all of them before main ran on every start, also for `--help` and for patterns of commands that
// never come. Compiling is thread-safe (one thread compiles, the others wait), and the compiled
// pattern is only read afterwards. Use it wherever the pattern itself would go:
//
//     const LazyRegex vePattern(R"(\*(SA|AM|DA)(\d+))");
//     boost::regex_search(reply, match, *vePattern);
//
// A pattern whose text is itself computed gives the function that computes it.

#include <boost/regex.hpp>
#include <mutex>
#include <optional>
#include <string>

template <class Regex>
class BasicLazyRegex {
public:
    using Char = typename Regex::value_type;
    using Text = std::basic_string<Char>;

    // Nothing runs at construction: a namespace-scope pattern is constant-initialised.
    explicit constexpr BasicLazyRegex(const Char* pattern) : m_pattern(pattern) {}
    explicit constexpr BasicLazyRegex(Text (*makePattern)()) : m_makePattern(makePattern) {}
    BasicLazyRegex(const BasicLazyRegex&) = delete;
    BasicLazyRegex& operator=(const BasicLazyRegex&) = delete;

    const Regex& operator*() const {
        std::call_once(
            m_once, [this] { m_regex.emplace(m_makePattern ? m_makePattern() : Text(m_pattern)); });
        return *m_regex;
    }
    operator const Regex&() const { return **this; }

private:
    const Char* m_pattern = nullptr;
    Text (*m_makePattern)() = nullptr;
    mutable std::once_flag m_once;
    mutable std::optional<Regex> m_regex;
};

using LazyRegex = BasicLazyRegex<boost::regex>;
using LazyWRegex = BasicLazyRegex<boost::wregex>;
