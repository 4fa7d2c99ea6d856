// Profiles, lists and files named and encoded as operators name and encode them.

#include "tests/OstrelProgramFixture.h"

using namespace ostreltest;

namespace {

// Profiles named as an operator names them: folders, lists' files and the profile itself in any
// script, files that begin with a byte-order mark, lines written with blanks around "=".
class OstrelNames : public OstrelProgram {
protected:
    OstrelNames() {
        std::ofstream(world()) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n";
        fs::copy(profiles() / "SimUpdate" / "OsUpdate", sample(), fs::copy_options::recursive);
    }
    fs::path profiles() const { return m_dir.path() / "program" / "Profiles"; }
    fs::path world() const { return m_dir.path() / "world.ini"; }
    // The sample profile's update operation, kept aside.
    fs::path sample() const { return m_dir.path() / "sample"; }

    // A copy of the sample profile's update as the profile `name`, its operation in the folder
    // `folder` and its firmware in the file `firmware`; `declaration` opens its command list, which
    // is written in UTF-8 unless `latin1` asks for the list in Windows-1252; `loading` is what the
    // list says while it loads the updater.
    void writeProfile(const std::string& name, const std::string& folder, const std::string& firmware,
                      const std::string& declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                      const std::string& loading = "Loading updater", bool latin1 = false) {
        const fs::path sample = this->sample();
        const fs::path operation = profiles() / name / folder;
        fs::create_directories(operation);
        fs::copy_file(sample / "updater.sb", operation / "updater.sb");
        fs::copy_file(sample / "firmware.bin", operation / firmware);
        std::string list = fileText(sample / "ucl.xml");
        list.replace(0, list.find('\n'), declaration);
        list.replace(list.find("file=\"firmware.bin\""), 19, "file=\"" + (latin1 ? toLatin1(firmware) : firmware) + "\"");
        list.replace(list.find(">Loading updater<"), 17, ">" + loading + "<");
        std::ofstream(operation / "ucl.xml", std::ios::binary) << list;
        std::ofstream(profiles() / name / "player.ini", std::ios::binary)
            << "[PROFILE]\r\nVERSION=2\r\nPLAYER=" << name << "\r\n[OPERATIONS]\r\nUTP_UPDATE=" << folder
            << ",30,1\r\n[" << folder << "]\r\nUCL_INSTALL_SECTION=Update\r\n";
    }
    // The text, UTF-8 with no character beyond U+00FF, in Windows-1252.
    static std::string toLatin1(const std::string& utf8) {
        std::string bytes;
        for (std::size_t at = 0; at < utf8.size(); ++at) {
            const auto byte = static_cast<unsigned char>(utf8[at]);
            if (byte < 0x80) {
                bytes += static_cast<char>(byte);
            } else {
                bytes += static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[++at]) & 0x3F));
            }
        }
        return bytes;
    }
    void useSettings(const std::string& text) { std::ofstream(settings(), std::ios::binary) << text; }

    // UTF-8 text (no character beyond U+FFFF) as UTF-16 or UTF-32 bytes in the byte order asked.
    static std::string wideBytes(const std::string& utf8, std::size_t width, bool bigEndian) {
        std::string bytes;
        for (std::size_t at = 0; at < utf8.size(); ++at) {
            auto point = static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[at]));
            if (point >= 0xE0) {
                point = ((point & 0x0F) << 12) | ((static_cast<unsigned char>(utf8[at + 1]) & 0x3F) << 6) |
                        (static_cast<unsigned char>(utf8[at + 2]) & 0x3F);
                at += 2;
            } else if (point >= 0xC0) {
                point = ((point & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++at]) & 0x3F);
            }
            for (std::size_t i = 0; i < width; ++i) {
                const std::size_t shift = 8 * (bigEndian ? width - 1 - i : i);
                bytes += static_cast<char>((point >> shift) & 0xFF);
            }
        }
        return bytes;
    }
    // Bytes of UTF-16 text with a little-endian byte-order mark back to UTF-8 (none when they are not).
    static std::optional<std::string> fromUtf16Little(const std::string& bytes) {
        if (bytes.rfind("\xFF\xFE", 0) != 0 || bytes.size() % 2 != 0) return std::nullopt;
        std::string utf8;
        for (std::size_t at = 2; at < bytes.size(); at += 2) {
            const auto unit = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
            if (unit < 0x80) {
                utf8 += static_cast<char>(unit);
            } else if (unit < 0x800) {
                utf8 += static_cast<char>(0xC0 | (unit >> 6));
                utf8 += static_cast<char>(0x80 | (unit & 0x3F));
            } else {
                utf8 += static_cast<char>(0xE0 | (unit >> 12));
                utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (unit & 0x3F));
            }
        }
        return utf8;
    }

    // Scans, starts and waits until the chip's list has completed; the tool's output.
    std::string runOnce() {
        auto tool = start({"--display", "headless", "--world", world().string()});
        tool->writeInput("Scan\nStart\n");
        EXPECT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
        tool->signal(SIGTERM);
        EXPECT_EQ(tool->wait(), 0) << tool->output();
        return tool->output();
    }
};

// The profile the settings name runs, and is named again in the settings by its own bytes, start
// after start, beside a profile "Alpha" that the tool must never take in its place: whatever the
// script of the profile's folder, its operation's folder and the file its list names. A name that
// a settings line would not keep as it is (quotes at both ends, blanks at an end) is stored in
// double quotes, which the reader takes off again.
TEST_F(OstrelNames, ProfilesNamedInAnyScriptRunAndAreKeptAcrossStarts) {
    const struct {
        const char* profile;
        const char* folder;
        const char* firmware;
        const char* stored;
    } cases[] = {
        {"Линия3", "Обновление", "прошивка.bin", "Линия3"},
        {"Mise_à_jour", "Opération", "données.bin", "Mise_à_jour"},
        {"'Linie 3'", "Update", "firmware.bin", "\"'Linie 3'\""},
        {" Linie 4", "Update", "firmware.bin", "\" Linie 4\""},
    };
    writeProfile("Alpha", "OsUpdate", "firmware.bin", "<?xml version=\"1.0\"?>", "Loading Alpha");
    fs::remove_all(profiles() / "SimUpdate");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        writeProfile(c.profile, c.folder, c.firmware);
        useSettings(std::string("[Player Profile]\r\nPlayer Description=") + c.stored + "\r\n");
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            const std::string out = runOnce();
            EXPECT_EQ(out.find("Loading Alpha"), std::string::npos) << out;
            EXPECT_NE(out.find("#Writing firmware\r\n"), std::string::npos) << out;
            EXPECT_NE(settingsText().find(std::string("Player Description=") + c.stored + "\r\n"), std::string::npos)
                << settingsText();
        }
    }
}

// A command list read in the encoding it declares, UTF-8 when it declares none: the file it names
// is the file of that name in the operation's folder.
TEST_F(OstrelNames, ACommandListIsReadInTheEncodingItDeclares) {
    const struct {
        const char* what;
        const char* declaration;
        bool latin1;
    } cases[] = {
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?>", false},
        {"nothing declared", "<?xml version=\"1.0\"?>", false},
        {"a byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>", false},
        {"Windows-1252 declared", "<?xml version='1.0' encoding='Windows-1252'?>", true},
        {"ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>", true},
    };
    fs::remove_all(profiles() / "SimUpdate");
    useSettings("[Player Profile]\r\nPlayer Description=Zeitplan\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(profiles() / "Zeitplan");
        writeProfile("Zeitplan", "Aktualisierung", "Größe.bin", c.declaration, "Loading updater", c.latin1);
        const std::string out = runOnce();
        EXPECT_NE(out.find("#Writing firmware\r\n"), std::string::npos) << out;
    }
}

// A list in an encoding the tool does not read touches no chip, and the profile says why.
TEST_F(OstrelNames, AListInAnEncodingTheToolDoesNotReadIsRefused) {
    writeProfile("Zeitplan", "Aktualisierung", "firmware.bin", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>");
    useSettings("[Player Profile]\r\nPlayer Description=Zeitplan\r\n");
    auto tool = start({"--display", "headless", "--world", world().string()});
    EXPECT_TRUE(tool->waitForOutput("ucl.xml does not parse: it is written in the encoding \"KOI8-R\", which the "
                                    "tool does not read (UTF-8, UTF-16, UTF-32, Windows-1252, ISO-8859-1 or US-ASCII)\r\n"))
        << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

// The profile the settings name is gone: the tool says so where a user looks, and which profile
// it took instead, at every start until another one is used.
TEST_F(OstrelNames, AProfileThatIsGoneIsNamedWithTheOneTakenInstead) {
    useSettings("[Player Profile]\r\nPlayer Description=Линия3\r\n");
    const std::string line = "The profile \"Линия3\" used last is not in " + profiles().string() +
                             " any more: the tool uses the profile \"SimUpdate\" instead.";
    auto tool = start();
    EXPECT_TRUE(tool->waitForOutput("#" + line + "\r\n")) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_NE(logText().find(line + "\r\n"), std::string::npos) << logText();
}

// A settings file, a player.ini and a world file that begin with a UTF-8 byte-order mark (as
// some editors save them) are read whole: the first section counts, and nothing is added twice.
TEST_F(OstrelNames, FilesThatBeginWithAByteOrderMarkAreReadWhole) {
    const std::string mark = "\xEF\xBB\xBF";
    useSettings(mark + "[Options]\r\nEnable COM port status msgs=1\r\nMaxUSBPorts=8\r\n");
    const fs::path ini = profiles() / "SimUpdate" / "player.ini";
    std::ofstream(ini, std::ios::binary) << mark + "[PROFILE]\r\nVERSION=2\r\nPLAYER=SimUpdate\r\n[OPERATIONS]\r\n"
                                                   "UTP_UPDATE=OsUpdate,30,1\r\n[OsUpdate]\r\n"
                                                   "UCL_INSTALL_SECTION=Update\r\n";
    std::ofstream world(this->world(), std::ios::binary);
    world << mark << "[world]\ntimings=fast\n[hub1]\nports=5\n";
    for (int port = 1; port <= 5; ++port) world << "[port1." << port << "]\nmodel=rom-bulk\n";
    world.close();
    auto tool = start({"--display", "headless", "--world", this->world().string()});
    tool->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    // Eight panels: every chip gets one.
    EXPECT_EQ(tool->output().find("gets no panel"), std::string::npos) << tool->output();
    const fs::path com5 = m_dir.path() / "run" / "COM5";
    for (int attempt = 0; attempt < 50 && !fs::is_symlink(com5); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fs::is_symlink(com5));
    tool->writeInput("Start\n");
    EXPECT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 5)) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    const std::string text = settingsText();
    EXPECT_EQ(text.rfind(mark + "[Options]\r\n", 0), 0u) << text;
    EXPECT_EQ(occurrences(text, "[Options]"), 1u) << text;
}

// An operation line written with blanks around its "=" and commas runs as the line without them.
// Files saved as UTF-16 with a byte-order mark (as the system the tool comes from reads them):
// the settings, naming the second profile, the profile's player.ini and the world file are read
// as such; Start runs the profile the settings name, with the panels they keep; the settings the
// tool then changes stay UTF-16, whole and readable.
TEST_F(OstrelNames, FilesInUtf16WithAMarkAreReadAndStayUtf16) {
    const std::string mark = "\xFF\xFE";
    writeProfile("Zeitplan", "Aktualisierung", "Größe.bin", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                 "Lade den Updater");
    const fs::path ini = profiles() / "Zeitplan" / "player.ini";
    const std::string written = fileText(ini);
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << mark + wideBytes(written, 2, false);
    useSettings(mark + wideBytes("[Options]\r\nMaxUSBPorts=8\r\n[Player Profile]\r\n"
                                 "Player Description=Zeitplan\r\n",
                                 2, false));
    std::string world = "[world]\ntimings=fast\n[hub1]\nports=5\n";
    for (int port = 1; port <= 5; ++port) world += "[port1." + std::to_string(port) + "]\nmodel=rom-bulk\n";
    std::ofstream(this->world(), std::ios::binary | std::ios::trunc) << mark + wideBytes(world, 2, false);
    auto tool = start({"--display", "headless", "--world", this->world().string()});
    tool->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    // Eight panels: every chip gets one.
    EXPECT_EQ(tool->output().find("gets no panel"), std::string::npos) << tool->output();
    tool->writeInput("Start\n");
    EXPECT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 5)) << tool->output();
    EXPECT_EQ(occurrences(tool->output(), "#Lade den Updater\r\n"), 5u) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_EQ(tool->output().find("is not a settings file"), std::string::npos) << tool->output();
    const auto text = fromUtf16Little(settingsText());
    ASSERT_TRUE(text) << settingsText();
    EXPECT_EQ(text->rfind("[Options]\r\nMaxUSBPorts=8\r\n", 0), 0u) << *text;
    EXPECT_EQ(occurrences(*text, "[Options]"), 1u) << *text;
    EXPECT_NE(text->find("Player Description=Zeitplan\r\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("[Panel E]\r\nHub Name="), std::string::npos) << *text;
}

// A player.ini in UTF-16 that lost its byte-order mark reads as bytes that are no text: the profile
// is refused naming what is most likely wrong with the file, not as a file with no VERSION.
TEST_F(OstrelNames, APlayerProfileInUtf16WithoutItsMarkIsRefusedNamingTheEncoding) {
    writeProfile("Zeitplan", "Aktualisierung", "firmware.bin");
    const fs::path ini = profiles() / "Zeitplan" / "player.ini";
    const std::string written = fileText(ini);
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << wideBytes(written, 2, false);
    useSettings("[Player Profile]\r\nPlayer Description=Zeitplan\r\n");
    auto tool = start({"--display", "headless", "--world", world().string()});
    tool->writeInput("Scan\nStart\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    const std::string fault = "player.ini holds 0x00 bytes, as UTF-16 without its byte-order mark does: save it in "
                              "UTF-8, Windows-1252 or UTF-16 with its mark.";
    EXPECT_NE(tool->output().find(fault), std::string::npos) << tool->output();
    EXPECT_NE(logText().find(fault), std::string::npos) << logText();
    EXPECT_EQ(tool->output().find("has no VERSION"), std::string::npos) << tool->output();
    EXPECT_EQ(tool->output().find("#Operations Complete"), std::string::npos) << tool->output();
}

// A settings file an older copy wrote in Windows-1252 names the profile "Größe" with the bytes
// that code page gives it: that profile runs, and none is said to be gone.
TEST_F(OstrelNames, AProfileAnOlderSettingsFileNamesInWindows1252Runs) {
    writeProfile("Größe", "Aktualisierung", "firmware.bin", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                 "Lade den Updater");
    useSettings("[Player Profile]\r\nPlayer Description=" + toLatin1("Größe") + "\r\n");
    const std::string out = runOnce();
    EXPECT_NE(out.find("#Lade den Updater\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("used last"), std::string::npos) << out;
}

// A command list in UTF-16 without a mark (its first character "<" two bytes wide) or in UTF-32,
// with a mark or without, is read in that encoding.
TEST_F(OstrelNames, ACommandListInUtf16WithoutAMarkOrInUtf32IsRead) {
    const struct {
        const char* what;
        std::string mark;
        std::size_t width;
        bool bigEndian;
    } cases[] = {
        {"UTF-16 without a mark, little end first", "", 2, false},
        {"UTF-16 without a mark, big end first", "", 2, true},
        {"UTF-32 with a mark, little end first", std::string("\xFF\xFE\0\0", 4), 4, false},
        {"UTF-32 without a mark, big end first", "", 4, true},
    };
    fs::remove_all(profiles() / "SimUpdate");
    useSettings("[Player Profile]\r\nPlayer Description=Zeitplan\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(profiles() / "Zeitplan");
        writeProfile("Zeitplan", "Aktualisierung", "Größe.bin", "<?xml version=\"1.0\"?>", "Lade den Updater");
        const fs::path ucl = profiles() / "Zeitplan" / "Aktualisierung" / "ucl.xml";
        const std::string list = fileText(ucl);
        std::ofstream(ucl, std::ios::binary | std::ios::trunc) << c.mark + wideBytes(list, c.width, c.bigEndian);
        const std::string out = runOnce();
        EXPECT_NE(out.find("#Lade den Updater\r\n"), std::string::npos) << out;
        EXPECT_NE(out.find("#Writing firmware\r\n"), std::string::npos) << out;
    }
}

// A command list that says it is UTF-8 and holds a byte that is none (a name written in
// Windows-1252) would show its texts garbled: it is refused with the line of that byte.
TEST_F(OstrelNames, AListDeclaredUtf8HoldingOtherBytesIsRefusedWithItsLine) {
    writeProfile("Zeitplan", "Aktualisierung", "firmware.bin", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                 toLatin1("Lade die Größe"));
    useSettings("[Player Profile]\r\nPlayer Description=Zeitplan\r\n");
    auto tool = start({"--display", "headless", "--world", world().string()});
    EXPECT_TRUE(tool->waitForOutput("ucl.xml does not parse: line 12: the byte 0xF6, which is no UTF-8, in a file "
                                    "declared \"UTF-8\"\r\n"))
        << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

TEST_F(OstrelNames, BlanksAroundTheSignsOfAnOperationLineAreTrimmed) {
    std::ofstream(profiles() / "SimUpdate" / "player.ini", std::ios::binary)
        << "[PROFILE]\r\nVERSION=2\r\n[OPERATIONS]\r\nUTP_UPDATE = OsUpdate , 30 , 0\r\n"
           "KT_UPDATE = RomLoad , 60 , 1\r\n[OsUpdate]\r\nUCL_INSTALL_SECTION=Update\r\n[RomLoad]\r\n"
           "UCL_INSTALL_SECTION = Rom\r\n";
    const std::string out = runOnce();
    EXPECT_EQ(out.find("Operation is not supported"), std::string::npos) << out;
    EXPECT_NE(out.find("#Loading the RAM kernel"), std::string::npos) << out;
    EXPECT_EQ(out.find("#Loading updater"), std::string::npos) << out;
}

}  // namespace
