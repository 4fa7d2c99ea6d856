#include <gtest/gtest.h>

#include "tool/devices/MemoryScript.h"

namespace {

using Entry = BootImage::Entry;

TEST(MemoryScript, EntriesInDocumentOrder) {
    const std::wstring text =
        L"<?xml version=\"1.0\"?>\n<SCRIPT>\n"
        L"  <CMD type=\"write\" addr=\"0x53F80000\" data=\"0x00010000\" format=\"32\"/>\n"
        L"  <OTHER addr=\"1\"/>\n"
        L"  <CMD addr=\"100\" data=\"0xFF\" format=\"0x110\"/>\n"
        L"  <CMD data=\"7\"/>\n"
        L"</SCRIPT>\n";
    EXPECT_EQ(MemoryScript::Parse(text),
              (std::vector<Entry>{{32, 0x53F80000, 0x10000}, {0x10, 100, 0xFF}, {0, 0, 7}}));
}

TEST(MemoryScript, TextThatIsNoXmlHasNoEntries) {
    EXPECT_TRUE(MemoryScript::Parse(L"just words").empty());
    EXPECT_TRUE(MemoryScript::Parse(L"").empty());
}

TEST(MemoryScript, Numbers) {
    const std::wstring hex = L"0x1F", upper = L"0X1F", decimal = L"31", junk = L"zz";
    EXPECT_EQ(MemoryScript::Number(&hex), 31u);
    EXPECT_EQ(MemoryScript::Number(&upper), 0u);  // only "0x" marks hexadecimal
    EXPECT_EQ(MemoryScript::Number(&decimal), 31u);
    EXPECT_EQ(MemoryScript::Number(&junk), 0u);
    EXPECT_EQ(MemoryScript::Number(nullptr), 0u);
}

TEST(MemoryScript, MissingFileIsNoScript) {
    EXPECT_FALSE(MemoryScript::Read(L"\\no such folder\\script.xml"));
}

}  // namespace
