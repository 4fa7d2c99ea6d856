// What the head's flash keeps, as text and back: every owner reads back as it was written, a text
// of older runs reads as it did, and the check names every line the head would pass over.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/head/HeadApplication.h"
#include "sim/head/HeadFlash.h"
#include "sim/head/HeadProfile.h"
#include "sim/head/KeptSettingsCheck.h"

namespace {

using sim::head::HeadFlash;
using sim::head::KeptSettingsCheck;

// A sensor's serial number may hold any byte; the text still splits each line at its first two
// blanks, and the owner reads back whole.
TEST(HeadFlash, EveryOwnerReadsBackAsItWasWritten) {
    for (const std::string owner :
         {"TH-123456", "TH-12 34", "TH-50%", "TH-a%20b", "TH-\n\r\t\x7f", "TH- "}) {
        SCOPED_TRACE(owner);
        HeadFlash flash;
        flash.store(owner, HeadFlash::Group::settings, {"MM 3", "WN 1"});
        flash.store(owner, HeadFlash::Group::calibration, {"CQ 1 10008"});
        const std::string text = flash.text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
        EXPECT_EQ(HeadFlash::parse(text), flash) << text;
    }
}

TEST(HeadFlash, TheTextOfOlderRunsReadsAsItDid) {
    const HeadFlash flash = HeadFlash::parse(
        "TH-123456 settings MM 3\nTH-123456 calibration CQ 1 10008\ninstrument instrument MA 2\n");
    EXPECT_EQ(flash.owners(), (std::vector<std::string>{"TH-123456", "instrument"}));
    EXPECT_EQ(flash.commands("TH-123456", HeadFlash::Group::settings),
              std::vector<std::string>{"MM 3"});
    EXPECT_EQ(flash.commands("instrument", HeadFlash::Group::instrument),
              std::vector<std::string>{"MA 2"});
}

// What each save writes, for every sensor the head knows, is taken back without a word.
TEST(KeptSettingsCheck, WhatTheSavesWroteIsTakenBack) {
    for (const std::string& name : sim::head::HeadProfile::names()) {
        sim::head::HeadApplication head(*sim::head::HeadProfile::named(name), 123);
        for (const char* save : {"HC S", "HC C", "HC R", "IC"})
            head.execute(save, 0);
        // One text per sensor: two sensors may share an owner.
        EXPECT_EQ(KeptSettingsCheck::damage(head.flash().text()), std::nullopt)
            << name << "\n"
            << head.flash().text();
    }
}

TEST(KeptSettingsCheck, NamesTheLinesTheHeadPassesOver) {
    const struct {
        const char* text;
        std::optional<std::string> damage;
    } cases[] = {
        {"", std::nullopt},
        {"TH-123456 settings MM 3\n\n", std::nullopt},
        {"TH-123456 settings MM 7\n",
         "1 of its 1 lines are none the head takes, the first 'TH-123456 settings MM 7'"},
        {"TH-123456 calibration CQ 1 99999\n",
         "1 of its 1 lines are none the head takes, the first "
         "'TH-123456 calibration CQ 1 99999'"},
        // A command no save of the group writes, however the head would answer it.
        {"TH-123456 settings ZE\n",
         "1 of its 1 lines are none the head takes, the first 'TH-123456 settings ZE'"},
        {"TH-123456 instrument MA 2\n",
         "1 of its 1 lines are none the head takes, the first "
         "'TH-123456 instrument MA 2'"},
        {"instrument settings MM 3\n",
         "1 of its 1 lines are none the head takes, the first "
         "'instrument settings MM 3'"},
        // An owner no sensor of the head is.
        {"XX-1 settings MM 3\n",
         "1 of its 1 lines are none the head takes, the first 'XX-1 settings MM 3'"},
        // Cut in the middle of a line.
        {"TH-123456 settings MM 3\nTH-123456 sett",
         "1 of its 2 lines are none the head takes, the first "
         "'TH-123456 sett'"},
        {"\x01\xfe\n", "1 of its 1 lines are none the head takes, the first '\\x01\\xfe'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KeptSettingsCheck::damage(c.text), c.damage);
    }
}

}  // namespace
