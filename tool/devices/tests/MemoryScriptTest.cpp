/*
 * Checks how script text becomes boot image entries, and how it is refused. Check either returns
 * entries with an empty problem, or a problem text with no entries. Number is the lenient
 * counterpart that turns unreadable text into 0, and Read covers the path from a file. The problem
 * texts are compared word for word, so rewording a message means changing the cases here.
 */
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
    const auto checked = MemoryScript::Check(text);
    EXPECT_EQ(checked.problem, L"");
    // Each entry holds format, address and data in that order. OTHER is skipped, missing
    // attributes become 0, and format 0x110 arrives as 0x10 because just the low byte remains.
    EXPECT_EQ(checked.entries, (std::vector<Entry>{{32, 0x53F80000, 0x10000}, {0x10, 100, 0xFF}, {0, 0, 7}}));
}

// A damaged script is refused whole, saying what is wrong: it would initialise part of the chip's
// memory, or none, and pass.
TEST(MemoryScript, ADamagedScriptIsRefusedWithWhatIsWrong) {
    // The cut-short case keeps the first CMD complete and loses the second one and the closing
    // tag, which shows that a good leading entry is not returned either.
    const std::wstring whole = L"<M><CMD addr=\"0x10\" data=\"5\" format=\"32\"/><CMD addr=\"0x14\" data=\"6\"/></M>";
    const struct {
        const char* name;
        std::wstring text;
        std::wstring problem;
    } cases[] = {
        {"empty", L"", L"The file is empty."},
        {"words", L"just words", L"It is no memory script: it does not parse: no element"},
        {"cut short", whole.substr(0, whole.find(L"<CMD addr=\"0x14\"")),
         L"It is no memory script: it does not parse: it must be closed with </M>"},
        {"a letter in a number", L"<M><CMD addr=\"0x1#\" data=\"5\"/></M>",
         L"It is no memory script: a <CMD/> gives \"0x1#\" as its addr, which is no number."},
        {"only the other prefix", L"<M><CMD addr=\"4\" data=\"0X1F\"/></M>",
         L"It is no memory script: a <CMD/> gives \"0X1F\" as its data, which is no number."},
        {"past 32 bits", L"<M><CMD addr=\"4\" data=\"4294967296\"/></M>",
         L"It is no memory script: a <CMD/> gives \"4294967296\" as its data, which is no number."},
        {"an empty format", L"<M><CMD addr=\"4\" data=\"1\" format=\"\"/></M>",
         L"It is no memory script: a <CMD/> gives \"\" as its format, which is no number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = MemoryScript::Check(c.text);
        EXPECT_EQ(checked.problem, c.problem);
        EXPECT_TRUE(checked.entries.empty());
    }
    // 4294967295 is the largest value that fits 32 bits and passes in both notations; one more is
    // refused above.
    EXPECT_EQ(MemoryScript::Check(L"<M><CMD addr=\"4294967295\" data=\"0xFFFFFFFF\"/></M>").problem, L"");
}

TEST(MemoryScript, Numbers) {
    const std::wstring hex = L"0x1F", upper = L"0X1F", decimal = L"31", junk = L"zz";
    EXPECT_EQ(MemoryScript::Number(&hex), 31u);
    // Check refuses this same text as no number, while Number quietly answers 0.
    EXPECT_EQ(MemoryScript::Number(&upper), 0u);  // only "0x" marks hexadecimal
    EXPECT_EQ(MemoryScript::Number(&decimal), 31u);
    EXPECT_EQ(MemoryScript::Number(&junk), 0u);
    EXPECT_EQ(MemoryScript::Number(nullptr), 0u);
}

TEST(MemoryScript, MissingFileIsNoScript) {
    EXPECT_FALSE(MemoryScript::Read(L"\\no such folder\\script.xml"));
}

}  // namespace
