/*
 * Loads an XML document of command lists and gives typed access to it. LoadFile reads, decodes and
 * parses the file; GetLists, GetList and GetCfg then wrap its nodes in small view types, whose
 * getters look up attributes and convert them at each call. Missing or malformed values do not
 * fail there but turn into defaults, so a caller that must tell them apart has to ask separately.
 * The helpers above the class methods hold the shared rules for numbers and state names.
 */
#include "tool/app/UCL.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/files/CaseFold.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Format.h"
#include "tool/xml/XmlEncoding.h"

namespace {

using platform::files::equalsIgnoringCase;

struct StateName {
    int number;
    const wchar_t* name;
};

// Used in both directions by exact, case-sensitive comparison, so names and numbers must each stay
// unique: a search stops at the first match.
constexpr StateName stateNames[] = {
    {UCL::stateUnknown, L"Unknown"},     {UCL::stateRecovery, L"Recovery"},
    {UCL::stateBootStrap, L"BootStrap"}, {UCL::stateUpdater, L"Updater"},
    {UCL::stateFinished, L"Finished"},   {UCL::stateRamKernel, L"RamKernel"},
    {UCL::stateUserMtp, L"UserMtp"},     {UCL::stateUserMsc, L"UserMsc"},
    {UCL::stateUser, L"User"},           {UCL::stateDisconnected, L"Disconnected"},
};

// A missing attribute and an empty one both give an empty text. Getters that need the difference
// call AttributeValue themselves.
std::wstring attributeText(const _tagXMLNode& node, const wchar_t* attribute) {
    const std::wstring* text = node.AttributeValue(attribute);
    return text ? *text : std::wstring();
}

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// A decimal integer as the runtime reads it: blanks, a sign, digits up to the first other
// character; out of range values stop at the limits.
long decimal(const std::wstring& text) {
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == L' ' || (text[pos] >= L'\t' && text[pos] <= L'\r'))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == L'+' || text[pos] == L'-')) {
        negative = text[pos++] == L'-';
    }
    std::int64_t value = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos) {
        // Capped at 2147483648, one above INT_MAX, so that any number of digits fits in 64 bits
        // while INT_MIN can still be reached by the negation below.
        value = std::min<std::int64_t>(value * 10 + (text[pos] - L'0'), std::int64_t(INT_MAX) + 1);
    }
    value = negative ? -value : value;
    // Limits to the range of int even where long is wider: "99999999999" gives 2147483647,
    // "-99999999999" gives -2147483648, and " -12ms" gives -12.
    return static_cast<long>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// "0x" (lower-case x) and hexadecimal digits as an unsigned 32-bit number, else a decimal
// integer; anything else 0.
DWORD number(const std::wstring& text) {
    // An upper-case "0X10" does not match and is read as a decimal, which stops at the X and gives
    // 0.
    if (text.size() >= 2 && text[0] == L'0' && text[1] == L'x') {
        std::uint64_t value = 0;
        for (std::size_t pos = 2; pos < text.size(); ++pos) {
            wchar_t c = text[pos];
            int digit = isDigit(c)                   ? c - L'0'
                        : (c >= L'a' && c <= L'f')   ? c - L'a' + 10
                        : (c >= L'A' && c <= L'F')   ? c - L'A' + 10
                                                     : -1;
            // The digits before the first other character count: "0x1Fg" gives 1 * 16 + 15 = 31,
            // and "0x" alone gives 0.
            if (digit < 0) {
                break;
            }
            // Once at the 32-bit limit the value stays there, so "0x1FFFFFFFF" gives 0xFFFFFFFF
            // instead of wrapping.
            value = std::min<std::uint64_t>(value * 16 + static_cast<unsigned>(digit), UINT32_MAX);
        }
        return static_cast<DWORD>(value);
    }
    // Decimals stop at INT_MAX, so "4294967295" gives 2147483647; larger values have to be written
    // in hexadecimal. A negative one wraps: "-1" gives 0xFFFFFFFF.
    return static_cast<DWORD>(decimal(text));
}

}  // namespace

std::wstring UCL::Dev::GetName() const { return attributeText(*m_node, L"name"); }

// The placeholder stands in only for a missing attribute; an empty one is returned empty.
std::wstring UCL::Dev::GetVid() const {
    const std::wstring* vid = m_node->AttributeValue(L"vid");
    return vid ? *vid : std::wstring(L"xxxx");
}

std::wstring UCL::Dev::GetPid() const {
    const std::wstring* pid = m_node->AttributeValue(L"pid");
    return pid ? *pid : std::wstring(L"xxxx");
}

std::wstring UCL::Command::Text(const wchar_t* attribute) const {
    return attributeText(*m_node, attribute);
}

DWORD UCL::Command::Number(const wchar_t* attribute) const {
    const std::wstring* text = m_node->AttributeValue(attribute);
    return text ? number(*text) : 0;
}

std::wstring UCL::Command::GetType() const { return Text(L"type"); }
std::wstring UCL::Command::GetBody() const { return Text(L"body"); }
std::wstring UCL::Command::GetFile() const { return Text(L"file"); }
std::wstring UCL::Command::GetOnError() const { return Text(L"onError"); }
std::wstring UCL::Command::GetIf() const { return Text(L"if"); }
std::wstring UCL::Command::GetLoadSection() const { return Text(L"loadSection"); }
std::wstring UCL::Command::GetSetSection() const { return Text(L"setSection"); }
DWORD UCL::Command::GetAddress() const { return Number(L"address"); }
DWORD UCL::Command::GetCodeOffset() const { return Number(L"CodeOffset"); }
DWORD UCL::Command::GetLength() const { return Number(L"Length"); }

// The default of 19 applies only without the attribute. An empty or unreadable one counts as
// present and gives 0.
int UCL::Command::GetTimeout() const {
    const std::wstring* text = m_node->AttributeValue(L"timeout");
    return text ? static_cast<int>(decimal(*text)) : 19;
}

bool UCL::Command::HasTimeout() const { return m_node->AttributeValue(L"timeout") != nullptr; }

int UCL::Command::GetExchangeTimeout() const { return HasTimeout() ? GetTimeout() : defaultExchangeTimeout; }

// Only "find" commands fall back to 19 when no timeout is given; other types fall back to
// defaultExchangeTimeout. With a timeout given, both ways return the same number.
int UCL::Command::GetWaitTimeout() const { return GetType() == L"find" ? GetTimeout() : GetExchangeTimeout(); }

// The words true and false are tried first, in any case, since number would read both as 0. "True"
// gives 1, "0x10" gives 16, and a missing attribute 0.
DWORD UCL::Command::GetParam1() const {
    std::wstring text = Text(L"param1");
    if (equalsIgnoringCase(text, L"true")) return 1;
    if (equalsIgnoringCase(text, L"false")) return 0;
    return number(text);
}

DWORD UCL::Command::GetParam2() const {
    std::wstring text = Text(L"param2");
    if (equalsIgnoringCase(text, L"true")) return 1;
    if (equalsIgnoringCase(text, L"false")) return 0;
    return number(text);
}

bool UCL::Command::HasFlashHeader() const {
    return equalsIgnoringCase(Text(L"HasFlashHeader"), L"TRUE");
}

bool UCL::Command::IsAligned() const { return equalsIgnoringCase(Text(L"mode"), L"aligned"); }

// On unless switched off: a missing attribute, or a value such as "0" or "no", still gives true.
bool UCL::Command::GetReadback() const { return !equalsIgnoringCase(Text(L"readback"), L"false"); }

std::wstring UCL::Command::ToString() const { return ToString(GetBody()); }

// Prefers the command's own text; without one it is built from type and body, with no trailing
// blank when the body is empty.
std::wstring UCL::Command::GetStep() const {
    if (!GetText().empty()) return GetText();
    const std::wstring body = GetBody();
    return body.empty() ? GetType() : GetType() + L" " + body;
}

// Takes the body as an argument so that a caller can show another one than the attribute holds.
// The timeout shown is the one from GetWaitTimeout, defaults included. The temporary strings
// behind the pointers live until the call has ended.
std::wstring UCL::Command::ToString(const std::wstring& body) const {
    return platform::kernel::formatW(
        L"type=\"%s\" body=\"%s\" file=\"%s\" timeout=\"%d\" onError=\"%s\" text=\"%s\"",
        GetType().c_str(), body.c_str(), GetFile().c_str(), GetWaitTimeout(), GetOnError().c_str(),
        GetText().c_str());
}

// Ignores case; an empty or unknown section gives 0, which no known section uses.
BYTE UCL::Command::GetSectionCode(const std::wstring& section) {
    if (equalsIgnoringCase(section, L"DCD")) return 0xEE;
    if (equalsIgnoringCase(section, L"CSF")) return 0xCC;
    if (equalsIgnoringCase(section, L"APP")) return 0xAA;
    return 0;
}

std::wstring UCL::List::GetName() const { return attributeText(*m_node, L"name"); }
std::wstring UCL::List::GetDesc() const { return attributeText(*m_node, L"desc"); }

std::size_t UCL::List::GetCommandCount() const { return m_node->ChildrenNamed(L"CMD").size(); }

// Counts from 0 over the same CMD children as GetCommandCount; an index at or past that count
// gives none. The children are gathered anew on each call.
std::optional<UCL::Command> UCL::List::GetCommand(std::size_t index) const {
    auto commands = m_node->ChildrenNamed(L"CMD");
    if (index >= commands.size()) {
        return std::nullopt;
    }
    return Command(*commands[index]);
}

std::vector<UCL::State> UCL::Cfg::GetStates() const {
    std::vector<State> states;
    const auto devices = m_node->ChildrenNamed(L"DEV");
    for (const _tagXMLNode* node : m_node->ChildrenNamed(L"STATE")) {
        State state{attributeText(*node, L"name"), attributeText(*node, L"dev"), std::nullopt};
        for (const _tagXMLNode* candidate : devices) {
            // The first device with the name wins, ignoring case. Without a match the state is
            // still listed, with its devName and no dev.
            if (equalsIgnoringCase(attributeText(*candidate, L"name"), state.devName)) {
                state.dev = Dev(*candidate);
                break;
            }
        }
        states.push_back(std::move(state));
    }
    return states;
}

std::map<int, std::optional<UCL::Dev>> UCL::Cfg::GetStateMap() const {
    std::map<int, std::optional<Dev>> states;
    for (const State& state : GetStates()) {
        // Names missing from the table share the key stateUnknown, and of several states with one
        // number the last one stays.
        states[GetStateNumber(state.name)] = state.dev;
    }
    return states;
}

std::vector<std::wstring> UCL::Cfg::GetDevNames() const {
    std::vector<std::wstring> names;
    for (const _tagXMLNode* node : m_node->ChildrenNamed(L"DEV")) names.push_back(attributeText(*node, L"name"));
    return names;
}

int UCL::GetStateNumber(const std::wstring& name) {
    for (const auto& state : stateNames) {
        if (name == state.name) {
            return state.number;
        }
    }
    return stateUnknown;
}

// Needed beside GetStateNumber, which returns stateUnknown both for the name "Unknown" and for a
// name it does not know.
bool UCL::IsStateName(const std::wstring& name) {
    return std::any_of(std::begin(stateNames), std::end(stateNames),
                       [&](const StateName& state) { return name == state.name; });
}

std::wstring UCL::GetStateName(int number) {
    for (const auto& state : stateNames) {
        if (number == state.number) {
            return state.name;
        }
    }
    return L"Unknown";
}

std::vector<UCL::List> UCL::GetLists() const {
    std::vector<List> lists;
    for (const _tagXMLNode* node : ChildrenNamed(L"LIST")) {
        lists.emplace_back(*node);
    }
    return lists;
}

std::optional<UCL::List> UCL::GetList(const std::wstring& listName) const {
    for (const _tagXMLNode* node : ChildrenNamed(L"LIST")) {
        // Case counts here, unlike in the device lookup; of lists with the same name the first is
        // returned.
        if (attributeText(*node, L"name") == listName) {
            return List(*node);
        }
    }
    return std::nullopt;
}

std::optional<UCL::Cfg> UCL::GetCfg() const {
    const _tagXMLNode* cfg = FirstChild(L"CFG");
    return cfg ? std::optional<Cfg>(Cfg(*cfg)) : std::nullopt;
}

bool UCL::LoadFile(const std::wstring& path, XmlParseInfo& info) {
    std::vector<BYTE> bytes;
    // An unreadable file returns false without touching info, whereas a decoding failure below
    // records its reason there.
    if (platform::files::readWholeFile(path, bytes) != ERROR_SUCCESS) {
        return false;
    }
    std::wstring problem;
    const auto text =
        decodeXmlBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), problem);
    if (!text) {
        info.SetError(nullptr, XmlParseInfo::errorEncoding, std::move(problem));
        return false;
    }
    // A document cut short would run the first part of a list as if it were the whole. An error
    // names its line in the file.
    info.source = text->c_str();
    // The reader stops at a NUL, which XML allows nowhere: the rest of the list would go unread.
    const std::size_t nul = text->find(L'\0');
    if (nul != std::wstring::npos) {
        // The error is given as a pointer into the text, which is how its place in the source can
        // be found.
        info.SetError(text->c_str() + nul, XmlParseInfo::errorCharacter,
                      XmlParseInfo::NotAllowed(L"0x00", L""));
    }
    // The order matters: Load is skipped after a NUL, and openAtEnd is looked at only once Load
    // has filled it. Elements still open at the end make the result false although Load itself
    // succeeded, so callers must go by the result and not by what was loaded.
    const bool whole =
        nul == std::wstring::npos && Load(text->c_str(), &info) != nullptr && info.openAtEnd.empty();
    // Cleared because it points into the local text, which is gone after the return while info
    // lives on.
    info.source = nullptr;
    return whole;
}
