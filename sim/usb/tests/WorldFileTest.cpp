/*
 * Checks how the text description of a simulated USB world is read, refused and turned into
 * devices. parseWorldFile yields either a description or nothing with the reason in its error
 * argument. buildWorld then puts that description onto a UsbWorld, and applyPortFault adds a fault
 * to a port of a world already built; from both, an empty string means success. The refusal tests
 * compare whole messages, so rewording a message in the parser means changing its row here too.
 */
#include <gtest/gtest.h>

#include "platform/desktop/DeviceBackend.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/UsbWorld.h"
#include "sim/usb/WorldFile.h"

using namespace sim::usb;

// Follows one description from text to running world: first the parsed fields, then the device and
// faults that buildWorld makes of them on port 2.5.
TEST(WorldFile, ReadsHubsPortsModelsAndFaults) {
    std::string error;
    auto world = parseWorldFile(
        L"[world]\ntimings=fast\n[hub1]\nports=4\n[hub2]\nports=7\nparent=1:3\n"
        L"[port2.5]\nmodel=finished\nvid=0x1235\npid=0x0002\nfaults=lock-refusals=2,driver-load-ms="
        L"9\n",
        error);
    // This has to be an ASSERT, since the lines below dereference the result; the parser's reason
    // is printed if there is none.
    ASSERT_TRUE(world) << error;
    ASSERT_TRUE(world->timings);
    EXPECT_EQ(world->timings->reEnumerationMs, UsbTimings::fast().reEnumerationMs);
    ASSERT_EQ(world->hubs.size(), 2u);
    EXPECT_EQ(world->hubs[1].parentHub, 1);
    EXPECT_EQ(world->hubs[1].parentPort, 3);
    ASSERT_EQ(world->ports.size(), 1u);
    const auto& port = world->ports[0];
    EXPECT_EQ(port.hub, 2);
    EXPECT_EQ(port.port, 5);
    EXPECT_EQ(port.device.productId, 0x0002);
    // The faults value is split at its comma into two entries, kept in file order as NAME=VALUE
    // text.
    EXPECT_EQ(port.faults, (std::vector<std::string>{"lock-refusals=2", "driver-load-ms=9"}));
    // The ids are the model's own fields, not settings.
    EXPECT_TRUE(port.device.settings.empty());

    // The caller picks the timings when it constructs the world: this one runs on bench() although
    // the text asked for fast.
    auto usb = std::make_shared<UsbWorld>(UsbTimings::bench());
    ASSERT_EQ(buildWorld(*usb, *world), "");
    // Stops the test if the port is empty or holds another model, because the next line
    // dereferences the device.
    ASSERT_NE(usb->modelAs<FinishedDevice>(2, 5), nullptr);
    EXPECT_EQ(usb->model(2, 5)->identity().productId, 0x0002);
    EXPECT_TRUE(usb->faults(2, 5).has("driver-load-ms"));
    // The number before the colon counts the ports the description lists, from 1; it is no hub
    // number. Here 1 is the only listed port, 2.5, as the next check shows.
    EXPECT_EQ(applyPortFault(*usb, *world, "1:fail-pass-through=1"), "");
    EXPECT_TRUE(usb->faults(2, 5).has("fail-pass-through"));
    EXPECT_NE(applyPortFault(*usb, *world, "2:busy"), "");
}

// A byte-order mark in front (some editors save one) is no part of the first header.
TEST(WorldFile, AByteOrderMarkInFrontIsNoPartOfTheFirstHeader) {
    std::string error;
    // The mark is one wide character before the bracket. Left in place, it would keep the first
    // line from starting with [ and hub 1 from being recognised.
    auto world = parseWorldFile(L"\uFEFF[hub1]\nports=2\n[port1.1]\nmodel=finished\n", error);
    ASSERT_TRUE(world) << error;
    EXPECT_EQ(world->hubs.size(), 1u);
    EXPECT_EQ(world->ports.size(), 1u);
}

TEST(WorldFile, RefusesWhatItCannotTake) {
    // Several rows sit just past a limit: parent=1:3 and [port1.3] name a third port on a two-port
    // hub, and vid=0x10000 is 65536, one more than 16 bits hold. MODEL after model and [World]
    // after [world] count as repeats, so names are compared without regard to case.
    const struct {
        const wchar_t* text;
        const char* error;
    } cases[] = {
        {L"", "a world needs a hub"},
        {L"[hub2]\nports=1\n", "hubs are numbered 1 up in order: [hub2]"},
        {L"[hub1]\nports=0\n", "[hub1] needs ports=1..127"},
        {L"[hub1]\nports=2\n[hub2]\nports=2\nparent=1:3\n", "[hub2] parent must be HUB:PORT of an earlier hub"},
        {L"[hub1]\nports=2\n[port1.3]\nmodel=finished\n", "[port1.3] names no port of a hub above it"},
        {L"[hub1]\nports=2\n[port1.1]\nmodel=toaster\n", "[port1.1] model 'toaster' is not one of the known models"},
        {L"[hub1]\nports=2\n[port1.1]\nmodel=finished\nvid=0x10000\n", "[port1.1] vid must be a 16-bit number"},
        {L"[world]\ntimings=slow\n", "timings must be real or fast, not 'slow'"},
        {L"[hubs]\n", "unknown section [hubs]"},
        // Taken leniently, these would change the world without a word.
        {L"[hub1]\nports=2\n[port1.1\nmodel=finished\n", "'[port1.1' has no closing ]"},
        {L"[hub1]\nports=2\n[port1.1] model=finished\n", "'[port1.1] model=finished' has text after the ]"},
        {L"[hub1]\nports=2\n[port1.1]\nmodel=finished\nMODEL=rom-bulk\n", "[port1.1] gives 'model' twice"},
        {L"[hub1]\nports=2\nports=4\n", "[hub1] gives 'ports' twice"},
        {L"[world]\ntimings=fast\n[hub1]\nports=2\n[World]\ntimings=real\n", "[world] is given twice"},
    };
    // The error string is new for each row, so a message left by an earlier row cannot satisfy a
    // later one. EXPECT lets the remaining rows run after a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::string error;
        EXPECT_FALSE(parseWorldFile(c.text, error));
        EXPECT_EQ(error, c.error);
    }
    // The hub itself has 17 ports, so each section names a real port and only the limit of 16
    // devices can refuse the text.
    std::wstring many = L"[hub1]\nports=17\n";
    for (int port = 1; port <= 17; ++port) many += L"[port1." + std::to_wstring(port) + L"]\nmodel=finished\n";
    std::string error;
    EXPECT_FALSE(parseWorldFile(many, error));
    EXPECT_EQ(error, "a world holds devices on 16 ports at most");
}

TEST(WorldFile, TheDefaultWorldHasOneControllerWithFourPorts) {
    auto world = defaultWorld();
    ASSERT_EQ(world.hubs.size(), 1u);
    EXPECT_EQ(world.hubs[0].ports, 4);
    for (const auto& port : world.ports) {
        EXPECT_EQ(port.device.model, "rom-bulk");
        EXPECT_EQ(port.device.chipType, 8);
    }
}

TEST(WorldFile, AHidRecoveryChipTakesItsKindAndReportLengths) {
    std::string error;
    // Lengths may be hexadecimal or decimal: 0x41 is 65, next to a plain 64. Port 1.2 gives
    // neither chip nor lengths, so it shows the model's defaults.
    auto world = parseWorldFile(L"[hub1]\nports=2\n[port1.1]\nmodel=hid-recovery\nchip=2\ninput-length=0x41\n"
                                L"output-length=64\nsecurity=1\n[port1.2]\nmodel=hid-recovery\n",
                                error);
    ASSERT_TRUE(world) << error;
    auto usb = std::make_shared<UsbWorld>(UsbTimings::bench());
    ASSERT_EQ(buildWorld(*usb, *world), "");
    auto hubs = usb->hubs();
    ASSERT_EQ(hubs.size(), 1u);
    // The names follow the chip kind, not the port: second is chip=2 on port 1, and first is the
    // device on port 2.
    const auto second = usb->model(hubs[0], 1)->functions().hid;
    ASSERT_TRUE(second);
    EXPECT_EQ(second->vendorId, 0x1236);
    EXPECT_EQ(second->inputReportLength, 0x41);
    EXPECT_EQ(second->outputReportLength, 64);
    const auto first = usb->model(hubs[0], 2)->functions().hid;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->vendorId, 0x1234);
    // 1025 is the output length used when the section gives no output-length.
    EXPECT_EQ(first->outputReportLength, 1025);
}

// Whatever the world does not know would be taken without a word and do nothing, so a fault test
// would pass for the wrong reason: every unknown section key, model key, fault and value out of
// range is refused with the reason.
TEST(WorldFile, RefusesUnknownKeysFaultsAndValuesOutOfRange) {
    // The text ends inside [port1.1], so a line appended by a row belongs to that section until a
    // new header begins.
    const std::wstring rom = L"[hub1]\nports=2\n[port1.1]\nmodel=rom-bulk\n";
    const struct {
        std::wstring text;
        const char* error;
    } cases[] = {
        {L"[world]\nspeed=fast\n[hub1]\nports=1\n", "[world] has no key 'speed'"},
        {L"[hub1]\nports=2\nprots=4\n", "[hub1] has no key 'prots'"},
        {rom + L"faults=silnet-from=1\n", "[port1.1] unknown fault 'silnet-from'"},
        {rom + L"faults=nonsense=3\n", "[port1.1] unknown fault 'nonsense'"},
        {rom + L"faults=silent-from=\n", "[port1.1] silent-from takes N >= 1, not ''"},
        {rom + L"faults=silent-from\n", "[port1.1] silent-from takes N >= 1, not ''"},
        {rom + L"faults=silent-from=-5\n", "[port1.1] silent-from takes N >= 1, not '-5'"},
        {rom + L"faults=lock-refusals=2,unplug-at-transfer=x\n",
         "[port1.1] unplug-at-transfer takes N >= 1, not 'x'"},
        {rom + L"faults=hid-status=256\n", "[port1.1] hid-status takes S 1..255, not '256'"},
        {rom + L"faults=security-word=0\n",
         "[port1.1] security-word takes W 0x1..0xFFFFFFFF, not '0'"},
        {rom + L"faults=exit=erase\n",
         "[port1.1] exit takes TEXT:RESULT with RESULT a 32-bit number, not 'erase'"},
        {rom + L"faults=busy-forever\n",
         "[port1.1] busy-forever takes TICKS 0..4294967295, not ''"},
        {rom + L"chip=99\n", "[port1.1] chip must be 1..8"},
        {rom + L"chip=\n", "[port1.1] chip must be 1..8"},
        {rom + L"security=0x11111111\n", "[port1.1] security must be 0x12343412 or 0x56787856"},
        {rom + L"packet-size=256\n", "[port1.1] packet-size must be 0..255"},
        {rom + L"speed=fast\n", "[port1.1] model 'rom-bulk' takes no key 'speed'"},
        {L"[hub1]\nports=2\n[port1.1]\nmodel=rom-hid\nchip=5\n", "[port1.1] chip must be 1..4"},
        {L"[hub1]\nports=2\n[port1.1]\nmodel=rom-hid\ninput-length=1\n",
         "[port1.1] input-length must be 2..65535"},
        {L"[hub1]\nports=2\n[port1.1]\nmodel=hid-recovery\nchip=3\n",
         "[port1.1] chip must be 1 or 2"},
        {L"[hub1]\nports=2\n[port1.1]\nmodel=updater\nchip=8\n",
         "[port1.1] model 'updater' takes no key 'chip'"},
        {L"[hub1]\nports=2\n[port1.1]\nmodel=updater\nvid=0x1234\n",
         "[port1.1] model 'updater' takes no key 'vid'"},
        {rom + L"silent-from\n", "[port1.1] 'silent-from' is no KEY=VALUE line"},
        // A port holds one device or one hub (building such a world would stop the program).
        {rom + L"[port1.1]\nmodel=finished\n", "[port1.1] port 1 of hub 1 is taken already"},
        {L"[hub1]\nports=2\n[hub2]\nports=2\nparent=1:1\n[port1.1]\nmodel=finished\n",
         "[port1.1] port 1 of hub 1 is taken already"},
    };
    // The text must be refused and the message must match: a text refused for another reason would
    // otherwise pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::string error;
        EXPECT_FALSE(parseWorldFile(c.text, error));
        EXPECT_EQ(error, c.error);
    }
}

// The accepted side of the ranges refused above, with many values on the very edge: hid-status=255
// where 256 is refused, silent-from=1, busy-forever=0 and security-word=0xFFFFFFFF.
TEST(WorldFile, TakesEveryFaultInItsRange) {
    std::string error;
    auto world = parseWorldFile(
        L"[hub1]\nports=3\n[port1.1]\nmodel=rom-bulk\nchip=1\nsecurity=0x56787856\npacket-size=0\n"
        L"faults=unplug-at-transfer=175,security-word=0xFFFFFFFF,silent-from=1,exit=write "
        L"5:-22,busy-forever=0\n"
        L"[port1.2]\nmodel=hid-recovery\nchip=2\nfaults=hid-status=255,download-sense=0x0A,driver-"
        L"load-ms=0\n"
        L"[port1.3]\nmodel=rom-hid\nchip=4\noutput-length=2\n",
        error);
    ASSERT_TRUE(world) << error;
    ASSERT_EQ(world->ports.size(), 3u);
    EXPECT_EQ(world->ports[0].device.chipType, 1);
    // Five entries show that only commas separate faults: the space, colon and minus sign in
    // "exit=write 5:-22" stay within one entry, whose RESULT is -22.
    EXPECT_EQ(world->ports[0].faults.size(), 5u);
    EXPECT_EQ(world->ports[1].device.chipType, 2);
    // A model setting is kept as the text written in the file, while chip is parsed into the
    // number chipType.
    EXPECT_EQ(world->ports[2].device.settings.at("output-length"), "2");
}

// A fault given on the command line is checked as one in a world file.
TEST(WorldFile, APortFaultOptionIsCheckedToo) {
    // The description is kept after building because applyPortFault needs it to turn the option's
    // port number into a hub and port.
    auto description = defaultWorld();
    auto usb = std::make_shared<UsbWorld>(UsbTimings::bench());
    ASSERT_EQ(buildWorld(*usb, description), "");
    // The message repeats the whole option as typed, then gives the same reason a world file would
    // get, without its [port1.1] prefix.
    EXPECT_EQ(applyPortFault(*usb, description, "1:silnet-from=1"),
              "--sim-fault 1:silnet-from=1: unknown fault 'silnet-from'");
    EXPECT_EQ(applyPortFault(*usb, description, "2:silent-from=-5"),
              "--sim-fault 2:silent-from=-5: silent-from takes N >= 1, not '-5'");
    // A refused option must leave nothing behind on the port, whether its name or its value was
    // wrong.
    EXPECT_FALSE(usb->faults(1, 1).has("silnet-from"));
    EXPECT_FALSE(usb->faults(1, 2).has("silent-from"));
    EXPECT_EQ(applyPortFault(*usb, description, "2:silent-from=3"), "");
    // The second listed port is 1.2, and the value stored as text is read back as the number 3.
    EXPECT_EQ(usb->faults(1, 2).number("silent-from"), 3);
}
