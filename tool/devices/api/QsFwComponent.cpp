/*
 * Loads a firmware image from a file or from the program's resources into one buffer, then works
 * out its format and versions. Both loaders begin with Reset and, once the bytes are in, finish
 * with ReadHeader, so a second attempt inherits no data from the first. ReadHeader chooses the
 * type by markers at fixed offsets, or else by a marker near the start, and the type decides
 * whether versions are read as text or as BCD fields. GetData and GetDataSize then expose the
 * buffer from the payload offset that ReadHeader settled.
 */
#include "tool/devices/api/QsFwComponent.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "platform/desktop/Resources.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/UniqueHandle.h"

namespace {

// The five-byte markers of the image formats; a header word matches when its four bytes occur
// in the marker.
constexpr std::string_view markerJorv("\x1A" "JORV", 5);
constexpr std::string_view markerRsrc("\x1A" "RSRC", 5);
constexpr std::string_view markerZelk("\x1A" "zelk", 5);
constexpr std::string_view productLabel = "Product Version:";
constexpr std::string_view componentLabel = "Component Version:";
// Bounds the search for the 8100 marker as well as for both version labels.
constexpr std::size_t textWindow = 1024;

struct ResourceName {
    const wchar_t* file;
    WORD id;
};

constexpr ResourceName resourceNames[] = {
    {L"updater.sb", 6000},           {L"firmware.sb", 6001},
    {L"firmware.rsc", 6002},         {L"OtpInit.sb", 6003},
    {L"OtpAccessPitc.8300.sb", 6010}, {L"OtpAccessPitc.8370.sb", 6011},
    {L"OtpAccessPitc.8380.sb", 6012},
};

// Reads header fields of an image, never outside it.
class HeaderBytes {
public:
    explicit HeaderBytes(const std::vector<BYTE>& data) : m_data(data) {}

    std::size_t size() const { return m_data.size(); }

    bool wordMatches(std::size_t offset, std::string_view marker) const {
        if (offset + 4 > m_data.size()) {
            return false;
        }
        std::string_view word(reinterpret_cast<const char*>(m_data.data() + offset), 4);
        // With a five-byte marker two words can match: its first four bytes or its last four, so
        // "JORV" matches with or without the leading 0x1A in the field.
        return marker.find(word) != std::string_view::npos;
    }

    // The 16-bit field as it lies in memory (little-endian), or none outside the image.
    std::optional<WORD> word16(std::size_t offset) const {
        if (offset + 2 > m_data.size()) {
            return std::nullopt;
        }
        return static_cast<WORD>(m_data[offset] | (m_data[offset + 1] << 8));
    }

    std::string_view window() const {
        return std::string_view(reinterpret_cast<const char*>(m_data.data()),
                                std::min(m_data.size(), textWindow));
    }

private:
    // A reference, not a copy: the vector must outlive this object, and a view from window() ends
    // when the vector is cleared or reallocated.
    const std::vector<BYTE>& m_data;
};

// "%u.%u.%u" read from the text after a label, as formatted input reads it: blanks, an optional
// sign, digits; the dots must follow. Values not matched stay 0. False when the reading would
// have to look past the end of the window to know where the version ends.
class VersionText {
public:
    explicit VersionText(std::string_view text) : m_text(text) {}

    // "1.2 beta" fills 1 and 2, finds no second dot and returns true with the third value still 0.
    bool read(unsigned (&values)[3]) {
        for (int field = 0; field < 3; ++field) {
            if (field > 0) {
                auto dot = peek();
                if (!dot) return false;
                if (*dot != '.') return true;
                ++m_pos;
            }
            auto value = number();
            // A missing number is acceptable, but one that touches the end of the text is not,
            // since more digits might have followed.
            if (!value) return !m_cut;
            values[field] = *value;
        }
        return true;
    }

private:
    std::optional<char> peek() {
        if (m_pos >= m_text.size()) {
            // Remembered for the rest of the reading, so that number() can tell a cut text from
            // one that simply has no digits.
            m_cut = true;
            return std::nullopt;
        }
        return m_text[m_pos];
    }

    static bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    std::optional<unsigned> number() {
        for (auto c = peek(); c && isBlank(*c); c = peek()) {
            ++m_pos;
        }
        bool negative = false;
        if (auto c = peek(); c && (*c == '+' || *c == '-')) {
            negative = *c == '-';
            ++m_pos;
        }
        unsigned value = 0;
        bool any = false;
        for (auto c = peek(); c && isDigit(*c); c = peek()) {
            value = value * 10 + static_cast<unsigned>(*c - '0');
            any = true;
            ++m_pos;
        }
        // Digits that run up to the end are discarded too: "1.2.3" needs at least one character
        // after the 3.
        if (m_cut || !any) {
            return std::nullopt;
        }
        return negative ? 0u - value : value;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    bool m_cut = false;
};

// Reads the version after `label`; false when the text is cut by the window's end.
bool readTextVersion(std::string_view window, std::string_view label, QsVersionInfo& version) {
    std::size_t at = window.find(label);
    if (at == std::string_view::npos) {
        // A missing label is no error; the version keeps the cleared state given by the caller.
        return true;
    }
    unsigned values[3] = {0, 0, 0};
    if (!VersionText(window.substr(at + label.size())).read(values)) {
        return false;
    }
    // The casts keep the low 16 bits: 70000 becomes 4464.
    version.SetMajor(static_cast<WORD>(values[0]));
    version.SetMinor(static_cast<WORD>(values[1]));
    version.SetRevision(static_cast<WORD>(values[2]));
    return true;
}

// Reads three BCD fields four bytes apart.
bool readBcdVersion(const HeaderBytes& header, std::size_t offset, QsVersionInfo& version) {
    auto major = header.word16(offset);
    auto minor = header.word16(offset + 4);
    auto revision = header.word16(offset + 8);
    if (!major || !minor || !revision) {
        return false;
    }
    version.SetMajor(*major, true);
    version.SetMinor(*minor, true);
    version.SetRevision(*revision, true);
    return true;
}

}  // namespace

QsFwComponent::QsFwComponent() : m_fileType(FileType_Invalid, FileType_Invalid) {
    m_fileType.m_valueNames = {{FileType_Invalid, L"FileType_Invalid"},
                               {FileType_Raw_Binary, L"FileType_Raw_Binary"},
                               {FileType_8100, L"FileType_8100"},
                               {FileType_8200_Jorv, L"FileType_8200_Jorv"},
                               {FileType_8200_Rsrc, L"FileType_8200_Rsrc"},
                               {FileType_8300_Jorv, L"FileType_8300_Jorv"},
                               {FileType_8300_Rsrc, L"FileType_8300_Rsrc"}};
}

// The default constructor runs first, so the type names are in place before loading starts. In the
// two modes with a fallback, a failed first source has its error replaced by the result of the
// second.
QsFwComponent::QsFwComponent(const std::wstring& name, int sourceMode, WORD language)
    : QsFwComponent() {
    switch (sourceMode) {
        case sourceFileThenResource:
            m_loadError = LoadFile(name);
            if (m_loadError != ERROR_SUCCESS) {
                m_loadError = LoadResource(name, language);
            }
            break;
        case sourceResourceThenFile:
            m_loadError = LoadResource(name, language);
            if (m_loadError != ERROR_SUCCESS) {
                m_loadError = LoadFile(name);
            }
            break;
        case sourceFile:
            m_loadError = LoadFile(name);
            break;
        case sourceResource:
            m_loadError = LoadResource(name, language);
            break;
        default:
            m_loadError = ERROR_INVALID_DATA;
            break;
    }
}

// Counts the payload only, and gives 0 when nothing is loaded or when the marker ends the image.
DWORD QsFwComponent::GetDataSize() const {
    return m_data.size() > m_payloadOffset ? static_cast<DWORD>(m_data.size() - m_payloadOffset)
                                           : 0;
}

// Points into m_data, so the next load invalidates it. The offset cannot pass the end of the data,
// because it is taken just behind a marker found inside it.
const BYTE* QsFwComponent::GetData() const {
    return m_data.empty() ? nullptr : m_data.data() + m_payloadOffset;
}

// Compares the part after the last slash of either kind, case included: "images/OtpInit.sb" gives
// 6003. The result for an unknown name, 0xFFFF, is an id that no table row uses.
WORD QsFwComponent::ResourceIdOf(const std::wstring& name) {
    std::size_t slash = name.find_last_of(L"\\/");
    std::wstring file = slash == std::wstring::npos ? name : name.substr(slash + 1);
    for (const auto& entry : resourceNames) {
        if (file == entry.file) {
            return entry.id;
        }
    }
    return 0xFFFF;
}

void QsFwComponent::Reset() {
    m_name.clear();
    m_tag = 0xFFFF;
    m_language = 0;
    m_data.clear();
    m_fileType.m_value = FileType_Invalid;
    m_payloadOffset = 0;
    m_productVersion.Clear();
    m_componentVersion.Clear();
}

DWORD QsFwComponent::LoadFile(const std::wstring& path) {
    Reset();
    m_name = path;
    platform::files::installFileLayer();
    platform::UniqueHandle<> file(CreateFileW(path.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return ERROR_OPEN_FAILED;
    }
    DWORD high = 0;
    DWORD size = GetFileSize(file.get(), &high);
    // Refuses an empty file, and one of 4 GiB or more, whose upper size word is not 0 and whose
    // length a DWORD cannot hold.
    if (size == INVALID_FILE_SIZE || high != 0 || size == 0) {
        return ERROR_INVALID_DATA;
    }
    m_data.resize(size);
    DWORD read = 0;
    if (!ReadFile(file.get(), m_data.data(), size, &read, nullptr) || read < size) {
        Reset();
        // Reset has dropped the partly filled buffer and the name with it; the name is put back so
        // the failed object still tells which file it tried.
        m_name = path;
        return ERROR_INVALID_DATA;
    }
    return ReadHeader();
}

DWORD QsFwComponent::LoadResource(const std::wstring& name, WORD language) {
    Reset();
    m_name = name;
    m_language = language;
    // A null module means the executable of the running process. The name serves only to find the
    // numeric id.
    HRSRC resource = FindResourceExW(nullptr, resourceType, MAKEINTRESOURCEW(ResourceIdOf(name)),
                                     language);
    if (resource == nullptr) {
        return ERROR_OPEN_FAILED;
    }
    // The leading :: selects the Windows function; without it the name would resolve to this
    // class's own method.
    HGLOBAL loaded = ::LoadResource(nullptr, resource);
    if (loaded == nullptr) {
        return m_loadError;
    }
    const auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
    if (bytes == nullptr) {
        return ERROR_LOCK_FAILED;
    }
    try {
        // The locked bytes belong to the loaded module and need no release. Copying them gives
        // both sources the same owned buffer.
        m_data.assign(bytes, bytes + SizeofResource(nullptr, resource));
    } catch (const std::bad_alloc&) {
        return ERROR_CANNOT_COPY;
    }
    return ReadHeader();
}

DWORD QsFwComponent::ReadHeader() {
    const HeaderBytes header(m_data);
    const std::size_t size = header.size();
    // The order of the tests matters: an image that passes an 8300 test also passes the 8200 test
    // with the same marker at 20, so the 8300 tests come first. An image with no marker stays a
    // raw binary and still loads successfully, with cleared versions.
    FileType type = FileType_Raw_Binary;
    if (size == 0) {
        type = FileType_Invalid;
    } else if (size >= 96 && header.wordMatches(20, markerJorv) &&
               header.wordMatches(52, markerZelk)) {
        type = FileType_8300_Jorv;
    } else if (size >= 96 && header.wordMatches(20, markerRsrc) &&
               header.wordMatches(52, markerZelk)) {
        type = FileType_8300_Rsrc;
    } else if (size >= 52 && header.wordMatches(20, markerJorv)) {
        type = FileType_8200_Jorv;
    } else if (size >= 52 && header.wordMatches(20, markerRsrc)) {
        type = FileType_8200_Rsrc;
    } else if (std::size_t at = header.window().find(markerJorv); at != std::string_view::npos) {
        type = FileType_8100;
        // The payload starts right behind the marker: found at 300, it gives offset 305. The other
        // types keep offset 0 and expose the whole image.
        m_payloadOffset = static_cast<DWORD>(at + markerJorv.size());
    }
    m_fileType.m_value = type;

    m_productVersion.Clear();
    m_componentVersion.Clear();
    bool complete = true;
    switch (type) {
        case FileType_8100:
            complete = readTextVersion(header.window(), productLabel, m_productVersion) &&
                       readTextVersion(header.window(), componentLabel, m_componentVersion);
            break;
        case FileType_8200_Jorv:
        case FileType_8200_Rsrc:
            complete = readBcdVersion(header, 24, m_productVersion) &&
                       readBcdVersion(header, 36, m_componentVersion);
            // The tag ends at byte 50, inside the 52 bytes that the type test required.
            if (auto tag = header.word16(48)) {
                m_tag = *tag;
            } else {
                complete = false;
            }
            break;
        case FileType_8300_Jorv:
            // The last field read starts at 84 and ends at 86, within the required 96 bytes.
            complete = readBcdVersion(header, 64, m_productVersion) &&
                       readBcdVersion(header, 76, m_componentVersion);
            break;
        default:
            break;
    }
    // Only the text versions of the 8100 type can get here incomplete, as the size tests cover the
    // fields of the others. The image is then dropped as a whole, so no caller sees data with
    // half-read versions.
    if (!complete) {
        // Copies are needed because Reset clears both members.
        std::wstring name = m_name;
        WORD language = m_language;
        Reset();
        m_name = name;
        m_language = language;
        return ERROR_INVALID_DATA;
    }
    return ERROR_SUCCESS;
}
