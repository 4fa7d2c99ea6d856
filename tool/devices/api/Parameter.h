#pragma once
// A typed argument of a device command, or a setting read from a short parameter text: it prints
// its value, reads a value from text, and lists the names of its valid values.

#include <string>
#include <vector>

namespace property {

class Parameter {
public:
    explicit Parameter(std::wstring description = {}) : m_description(std::move(description)) {}

    virtual std::wstring ToString() const = 0;
    // 1 when the text was one of the value names, else 0.
    virtual int Parse(const std::wstring& text) = 0;
    virtual std::vector<std::wstring> GetValueNames() const = 0;

    const std::wstring& GetDescription() const { return m_description; }

protected:
    // Parameters live and die as members of their owners, never through this base.
    ~Parameter() = default;
    Parameter(const Parameter&) = default;
    Parameter& operator=(const Parameter&) = default;

private:
    std::wstring m_description;
};

}  // namespace property
