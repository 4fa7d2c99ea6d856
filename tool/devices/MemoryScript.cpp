#include "tool/devices/MemoryScript.h"

#include <cwchar>

#include "platform/desktop/AnsiText.h"
#include "platform/files/FileSystem.h"
#include "tool/xml/XmlNode.h"

DWORD MemoryScript::Number(const std::wstring* text) {
    if (!text) {
        return 0;
    }
    if (text->starts_with(L"0x")) {
        return static_cast<DWORD>(std::wcstoul(text->c_str() + 2, nullptr, 16));
    }
    return static_cast<DWORD>(std::wcstoul(text->c_str(), nullptr, 10));
}

std::vector<BootImage::Entry> MemoryScript::Parse(const std::wstring& text) {
    _tagXMLNode root;
    XmlParseInfo info;
    if (!root.Load(text.c_str(), &info)) {
        return {};
    }
    std::vector<BootImage::Entry> entries;
    for (const _tagXMLNode* command : root.ChildrenNamed(L"CMD")) {
        entries.push_back({Number(command->AttributeValue(L"format")) & 0xFF,
                           Number(command->AttributeValue(L"addr")),
                           Number(command->AttributeValue(L"data"))});
    }
    return entries;
}

std::optional<std::vector<BootImage::Entry>> MemoryScript::Read(const std::wstring& path) {
    std::vector<BYTE> bytes;
    if (platform::files::readWholeFile(path, bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return Parse(platform::desktop::ansiToWide(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}
