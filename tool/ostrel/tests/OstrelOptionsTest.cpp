#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/usb/FaultRules.h"
#include "sim/usb/WorldFile.h"
#include "tool/ostrel/OstrelOptions.h"

namespace {

namespace fs = std::filesystem;

std::optional<OstrelOptions> parse(const std::vector<std::string>& arguments,
                                   std::string& message) {
    return OstrelOptions::parse(arguments, message);
}

}  // namespace

// An option the tool does not know is named as such, whether or not a word follows it.
TEST(OstrelOptions, AnUnknownOptionIsSaidToBeUnknown) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--frobnicate"}, {"--frobnicate", "x"}, {"--display", "headless", "--frobnicate"}}) {
        SCOPED_TRACE(arguments.back());
        std::string message;
        EXPECT_FALSE(parse(arguments, message));
        EXPECT_EQ(message.rfind("ostrel: unknown option '--frobnicate'\n", 0), 0u) << message;
        EXPECT_EQ(message.find("needs a value"), std::string::npos) << message;
    }
    std::string message;
    EXPECT_FALSE(parse({"--world"}, message));
    EXPECT_EQ(message.rfind("ostrel: --world needs a value\n", 0), 0u) << message;
}

// An empty path names no file or folder: refused with the reason, not taken as one.
TEST(OstrelOptions, AnEmptyPathIsRefused) {
    for (const char* option : {"--world", "--settings", "--program-dir", "--run-dir"}) {
        SCOPED_TRACE(option);
        std::string message;
        EXPECT_FALSE(parse({option, ""}, message));
        EXPECT_EQ(message, std::string("ostrel: ") + option + " needs a path, not an empty one\n");
    }
}

// --help lists every fault with the values it takes, and every model with its keys.
TEST(OstrelOptions, HelpListsEveryFaultWithItsRangeAndEveryModelsKeys) {
    std::string help;
    EXPECT_FALSE(parse({"--help"}, help));
    for (const auto& rule : sim::usb::faultRules()) {
        const std::string entry =
            std::string(rule.name) + "=" + rule.placeholder + " (" + rule.range + ")";
        EXPECT_NE(help.find(entry), std::string::npos) << entry;
    }
    for (const auto& [name, kind] : sim::usb::modelKinds()) {
        EXPECT_NE(help.find("model=" + name + ":"), std::string::npos) << name;
        for (const auto& key : kind.keys) {
            const std::string entry = std::string(key.name) + " (" + key.values + ")";
            EXPECT_NE(help.find(entry), std::string::npos) << name << " " << entry;
        }
    }
    EXPECT_NE(help.find("--run-dir DIR"), std::string::npos);
}

// Every path is taken from the current directory as the tool starts, before it moves into its
// run folder.
TEST(OstrelOptions, PathsAreTakenFromTheCurrentDirectory) {
    std::string message;
    auto options = parse({"--world", "w.ini", "--settings", "s.ini", "--program-dir", "program",
                          "--run-dir", "run", "/TestLoop"},
                         message);
    ASSERT_TRUE(options) << message;
    const fs::path here = fs::current_path();
    EXPECT_EQ(options->worldFile, here / "w.ini");
    EXPECT_EQ(options->settingsFile, here / "s.ini");
    EXPECT_EQ(options->programDir, here / "program");
    EXPECT_EQ(options->runDir, here / "run");
    EXPECT_EQ(options->commandLine, "/TestLoop");
    // Absolute paths stay as they are; left out, they stay empty.
    options = parse({"--world", "/tmp/w.ini"}, message);
    ASSERT_TRUE(options) << message;
    EXPECT_EQ(options->worldFile, fs::path("/tmp/w.ini"));
    EXPECT_TRUE(options->runDir.empty());
    EXPECT_TRUE(options->settingsFile.empty());
}

// The disk room of the run folder is a number of bytes: the smallest and largest taken, and one
// past each refused with what it takes.
TEST(OstrelOptions, TheDiskRoomIsANumberOfBytesInItsRange) {
    const struct {
        const char* value;
        std::optional<unsigned long long> room;
    } cases[] = {
        {"0", 0ULL}, {"1125899906842624", 1ULL << 50}, {"0x100000", 1ULL << 20},
        {"-1", std::nullopt}, {"1125899906842625", std::nullopt}, {"", std::nullopt}, {"1k", std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.value);
        std::string message;
        const auto options = parse({"--sim-disk-room", entry.value}, message);
        EXPECT_EQ(options.has_value(), entry.room.has_value()) << message;
        if (options) {
            EXPECT_EQ(options->simDiskRoom, entry.room);
        } else {
            EXPECT_EQ(message, std::string("ostrel: --sim-disk-room takes a number of bytes from 0 to "
                                           "1125899906842624, not '") +
                                   entry.value + "'\n");
        }
    }
}
