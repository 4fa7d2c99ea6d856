/*
 * Compares the text that the command builders return, character for character, with the text
 * expected for the head. The builders are called directly, so neither a head nor the module's
 * thread takes part. One table covers the ordinary values, a second test the values with the
 * longest texts, and the last one the functions that decide from a setting's argument whether a
 * further command has to follow it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "meter/head/DeviceCommand.h"

namespace {

namespace dc = DeviceCommand;

// Holding the builder as a function lets builders without arguments stand in the table by name,
// while the others are wrapped in a lambda that fixes their arguments. The text is built when the
// loop calls it, not when the table is filled.
struct TextCase {
    std::function<std::string()> build;
    std::string expected;
};

TEST(DeviceCommandTexts, EveryBuilderWritesTheHeadsText) {
    // Some rows pin more than a name and a number. CQ drops its second argument when the first is
    // 0, so (0, 12345) gives "CQ 0" but (1, 9800) gives "CQ 1 9800". SO writes six decimals and at
    // least three exponent digits: 0.0015 becomes "1.500000E-003".
    const std::vector<TextCase> cases = {
        {dc::Ve::command, "VE"},
        {dc::Ii::command, "II"},
        {dc::Hi::command, "HI"},
        {dc::Ht::command, "HT"},
        {dc::Vh::command, "VH"},
        {dc::Ic::command, "IC"},
        {dc::Ar::command, "AR"},
        {dc::Aw::command, "AW"},
        {dc::Gu::command, "GU"},
        {dc::Si::command, "SI"},
        {dc::Bi2::command, "BI2"},
        {dc::Bi5::command, "BI5"},
        {dc::Ge::command, "GE"},
        {dc::Rr::command, "RR"},
        {dc::Sa::command, "SA"},
        {dc::Sr::command, "SR"},
        {dc::Hrrl::command, "HRRL"},
        {dc::Za::command, "ZA"},
        {dc::Ze::command, "ZE"},
        {dc::Zq::command, "ZQ"},
        {dc::Zs::command, "ZS"},
        {dc::Hrdn::command, "HRDN 2"},
        {[] { return dc::Mm::command(dc::MeasuringMode(5)); }, "MM 5"},
        {[] { return dc::Fq::command(0); }, "FQ 0"},
        {[] { return dc::Et::command(3); }, "ET 3"},
        {[] { return dc::Dq::command(2); }, "DQ 2"},
        {[] { return dc::Pl::command(1); }, "PL 1"},
        {[] { return dc::Ut::command(250); }, "UT 250"},
        {[] { return dc::Wn::command(-2); }, "WN -2"},
        {[] { return dc::Wn::command(-1); }, "WN -1"},
        {[] { return dc::Wi::command(2); }, "WI 2"},
        {[] { return dc::Wl::command(1064); }, "WL 1064"},
        {[] { return dc::We::command(3); }, "WE 3"},
        {[] { return dc::Ma::command(2); }, "MA 2"},
        {[] { return dc::Ds::command(10); }, "DS 10"},
        {[] { return dc::Rq::command(10250); }, "RQ 10250"},
        {[] { return dc::Bq::command(dc::QuarnMode(0)); }, "Bq 0"},
        {[] { return dc::Dc::command(1); }, "DC 1"},
        {[] { return dc::Aq::command(4); }, "AQ 4"},
        {[] { return dc::Wr::command(-7); }, "WR -7"},
        {[] { return dc::Ad::command(12); }, "AD 12"},
        {[] { return dc::Hc::command({'S'}); }, "HC S"},
        {[] { return dc::Hc::command({'C'}); }, "HC C"},
        {[] { return dc::Hc::command({'R'}); }, "HC R"},
        {[] { return dc::Wd::command(2, 633); }, "WD 2 633"},
        {[] { return dc::Cq::command(0, 12345); }, "CQ 0"},
        {[] { return dc::Cq::command(1, 9800); }, "CQ 1 9800"},
        {[] { return dc::Cq::command(2, 10250); }, "CQ 2 10250"},
        {[] { return dc::So::command(0.0015); }, "SO 1.500000E-003"},
        {[] { return dc::So::command(-250.0); }, "SO -2.500000E+002"},
        {[] { return dc::So::command(0.0); }, "SO 0.000000E+000"},
        {[] { return dc::Xp::command("R"); }, "__XP R"},
        {[] { return dc::Xp::command("P"); }, "__XP P"},
        {[] { return dc::Xp::command("I"); }, "__XP I"},
        {[] { return dc::Ts::command(2); }, "__TS 2"},
        {[] { return dc::Ev::command(1); }, "__EV 1"},
        {[] { return dc::Ep::command(1500); }, "EP 1500"},
        {[] { return dc::AAPc::command(200000); }, "AAPC 200000"},
    };
    for (const TextCase& c : cases) {
        // EXPECT rather than ASSERT, so one wrong text does not hide the rows after it.
        EXPECT_EQ(c.build(), c.expected);
    }
}

// Fixed buffers would have cut these into other commands ("WD 10 1060", "RQ 2147483").
TEST(DeviceCommandTexts, LargeValuesAreNeverCut) {
    EXPECT_EQ(dc::Wd::command(10, 10600), "WD 10 10600");
    // The smallest int is written as a subtraction because 2147483648 alone does not fit an int.
    EXPECT_EQ(dc::Wd::command(-2147483647 - 1, 2147483647), "WD -2147483648 2147483647");
    EXPECT_EQ(dc::Rq::command(2147483647), "RQ 2147483647");
    EXPECT_EQ(dc::So::command(-1.5e300), "SO -1.500000E+300");
}

TEST(DeviceCommandTexts, SaveRulesFollowTheValue) {
    // MM: none for 0 (query) and 1 (no mode), HC S for a real mode.
    EXPECT_FALSE(dc::Hc::parametersFromKind(0));
    EXPECT_FALSE(dc::Hc::parametersFromKind(1));
    // ASSERT, because the next line reads through the result and must not run when it is empty.
    ASSERT_TRUE(dc::Hc::parametersFromKind(2));
    EXPECT_EQ(dc::Hc::parametersFromKind(2)->letter, 'S');
    EXPECT_TRUE(dc::Hc::parametersFromKind(16));
    // The option settings: none for a query.
    EXPECT_FALSE(dc::Hc::parametersFromFlag(0));
    ASSERT_TRUE(dc::Hc::parametersFromFlag(3));
    EXPECT_EQ(dc::Hc::parametersFromFlag(3)->letter, 'S');
    // A negative argument counts as a set too, so the rule is "not 0" rather than "above 0".
    EXPECT_TRUE(dc::Hc::parametersFromFlag(-1));
    // MA and DS: IC for a set.
    EXPECT_FALSE(dc::Ic::parametersFromFlag(0));
    EXPECT_TRUE(dc::Ic::parametersFromFlag(5));
}

}  // namespace
