// The meter's host ports as a host program meets them.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include <boost/regex.hpp>

#include <pty.h>
#include <unistd.h>

#include "platform/gdi/PngFile.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/HostClient.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::HostClient;

// The meter on the board it serves; a blank EEPROM names none.
const std::vector<std::string> servedBoard = {"--hardware-type", "2"};

// A headless meter whose ports are up.
class MeterWithPorts {
public:
    // With `input`, its standard input is a pipe the test writes to (for "--keys -").
    explicit MeterWithPorts(const fs::path& runDir, std::vector<std::string> extra = servedBoard,
                            bool input = false)
        : m_runDir(runDir),
          m_process(VELTRIX_BINARY, arguments(runDir, std::move(extra)), ChildProcess::Setup{{}, input}) {}

    // The screen as the meter saves it on SIGUSR2.
    std::optional<platform::gdi::PngImage> screen() {
        fs::remove(png());
        m_process.signal(SIGUSR2);
        std::optional<platform::gdi::PngImage> image;
        for (int i = 0; i < 1000 && !image; ++i) {
            image = platform::gdi::loadPng(png().string());
            if (!image) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return image;
    }

    bool started() {
        return m_process.waitForOutput("veltrix: USB port " + (m_runDir / "usb").string() +
                                       " (stream " + (m_runDir / "usb-stream").string() + ")") &&
               m_process.waitForOutput("Thread 'PC' (0x");
    }
    ChildProcess& process() { return m_process; }
    fs::path png() const { return m_runDir.parent_path() / "screen.png"; }

private:
    std::vector<std::string> arguments(const fs::path& runDir, std::vector<std::string> extra) {
        std::vector<std::string> all = {"--display", "headless", "--run-dir", runDir.string(),
                                        "--screen-png", png().string()};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    fs::path m_runDir;
    ChildProcess m_process;
};

// The run folder inside a temporary folder, so that the screen file sits beside it.
struct Folders {
    testsupport::TempDir temp;
    fs::path run = temp.path() / "run";
};

TEST(HostLinkProgram, PrintsItsPortsAndAnswersOnBothAndRemovesThemAtCtrlC) {
    Folders dirs;
    MeterWithPorts meter(dirs.run);
    ASSERT_TRUE(meter.started()) << meter.process().output();
    EXPECT_TRUE(meter.process().waitForOutput("veltrix: RS232 port " + (dirs.run / "rs232").string()));

    auto usb = HostClient::connectSocket(dirs.run / "usb");
    ASSERT_TRUE(usb);
    ASSERT_TRUE(usb->write("$VE\r\n"));
    auto reply = usb->readPacket(10s);
    ASSERT_TRUE(reply) << meter.process().output();
    EXPECT_EQ(reply->substr(0, 1), "*");
    EXPECT_EQ(reply->back(), '\n');

    auto terminal = HostClient::openTerminal(dirs.run / "rs232");
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(terminal->write("$VE\r"));
    auto line = terminal->readLine(10s);
    ASSERT_TRUE(line) << meter.process().output();
    EXPECT_EQ(line->substr(0, 1), "*");
    ASSERT_TRUE(terminal->write("$HELLO\r"));
    EXPECT_EQ(terminal->readLine(10s), "?NOT RECOGNIZED\r\n");

    meter.process().signal(SIGINT);
    EXPECT_EQ(meter.process().wait(), 0) << meter.process().output();
    for (const char* name : {"usb", "usb-stream", "rs232"}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(dirs.run / name))) << name;
    }
}

TEST(HostLinkProgram, ShutDownAndResetEndTheProgramAfterTheHostHasItsReply) {
    const struct {
        const char* command;
        int status;
    } cases[] = {{"$SD 0\r\n", 3}, {"$RE 2\r\n", 4}};
    for (const auto& c : cases) {
        Folders dirs;
        MeterWithPorts meter(dirs.run);
        ASSERT_TRUE(meter.started()) << meter.process().output();
        auto usb = HostClient::connectSocket(dirs.run / "usb");
        ASSERT_TRUE(usb->write(c.command));
        EXPECT_EQ(usb->readPacket(10s), "*\n") << c.command;
        EXPECT_EQ(meter.process().wait(), c.status) << meter.process().output();
    }
}

TEST(HostLinkProgram, ASecondMeterOrAForeignFileKeepsTheProgramFromStarting) {
    Folders dirs;
    {
        MeterWithPorts first(dirs.run);
        ASSERT_TRUE(first.started()) << first.process().output();
        ChildProcess second(VELTRIX_BINARY, {"--display", "headless", "--run-dir", dirs.run.string()});
        EXPECT_NE(second.wait(), 0);
        EXPECT_NE(second.output().find("in use"), std::string::npos) << second.output();
        // The first one still answers.
        auto usb = HostClient::connectSocket(dirs.run / "usb");
        ASSERT_TRUE(usb->write("$VE\r\n"));
        EXPECT_TRUE(usb->readPacket(10s));
        first.process().signal(SIGTERM);
        EXPECT_EQ(first.process().wait(), 0);
    }
    std::ofstream(dirs.run / "usb") << "notes";
    ChildProcess third(VELTRIX_BINARY, {"--display", "headless", "--run-dir", dirs.run.string()});
    EXPECT_EQ(third.wait(), 2) << third.output();
    EXPECT_NE(third.output().find("is not a socket; it is left alone"), std::string::npos)
        << third.output();
    std::ifstream kept(dirs.run / "usb");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "notes");
}

// The script under ctest: a command on each port, and a screenshot equal to the screen.
TEST(HostLinkProgram, TheHostScriptTalksOnBothPortsAndSavesTheScreen) {
    Folders dirs;
    MeterWithPorts meter(dirs.run);
    ASSERT_TRUE(meter.started()) << meter.process().output();
    for (const char* port : {"usb", "rs232"}) {
        ChildProcess script(VELTRIX_HOST_SCRIPT, {(dirs.run / port).string(), "$VE", "$HELLO"});
        EXPECT_EQ(script.wait(), 0) << script.output();
        EXPECT_EQ(script.output().substr(0, 1), "*") << script.output();
        EXPECT_NE(script.output().find("\n?NOT RECOGNIZED\n"), std::string::npos) << script.output();
    }
    const fs::path bmp = dirs.temp.path() / "screen.bmp";
    // The screen can change between the two pictures (a clock); a few tries find a quiet moment.
    bool same = false;
    for (int attempt = 0; attempt < 5 && !same; ++attempt) {
        ChildProcess script(VELTRIX_HOST_SCRIPT, {(dirs.run / "usb").string(), "--screenshot", bmp.string()});
        ASSERT_EQ(script.wait(), 0) << script.output();
        fs::remove(meter.png());
        meter.process().signal(SIGUSR2);
        std::optional<platform::gdi::PngImage> screen;
        for (int i = 0; i < 500 && !screen; ++i) {
            screen = platform::gdi::loadPng(meter.png().string());
            if (!screen) std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(screen);
        std::ifstream in(bmp, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(file.size(), 230454u);
        ASSERT_EQ(file.substr(0, 2), "BM");
        same = true;
        for (int y = 0; y < 240 && same; ++y) {
            for (int x = 0; x < 320 && same; ++x) {
                // Bottom-up rows of blue, green, red; COLORREF is 0x00BBGGRR.
                const std::size_t at = 54 + static_cast<std::size_t>((239 - y) * 960 + x * 3);
                const std::uint32_t colour = static_cast<std::uint8_t>(file[at + 2]) |
                                             static_cast<std::uint8_t>(file[at + 1]) << 8 |
                                             static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[at])) << 16;
                same = colour == screen->pixels[static_cast<std::size_t>(y * 320 + x)];
            }
        }
    }
    EXPECT_TRUE(same) << "the screenshot never matched the screen";
    meter.process().signal(SIGINT);
    EXPECT_EQ(meter.process().wait(), 0);
}

// One host's side of a conversation on one port, the way a host program frames it: a command is
// one packet ending in CR LF on the socket, a line ending in CR on the terminal.
class HostSession {
public:
    explicit HostSession(fs::path port) : m_port(std::move(port)), m_usb(m_port.filename() == "usb") {
        reconnect();
    }

    bool usb() const { return m_usb; }

    // Unplugs and plugs in again (closes and reopens the terminal). The meter notices a USB host's
    // going away on its next read, so a host plugging in at once can be turned away: it tries
    // again, as a user would.
    // How soon the meter notices depends on how busy the machine is, so the host keeps trying for
    // a while rather than a number of times.
    void reconnect() {
        m_client.reset();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        do {
            open();
            if (!m_client || !m_usb || !m_client->waitForHangUp(200ms)) return;
            m_client.reset();
        } while (std::chrono::steady_clock::now() < deadline);
        FAIL() << "the USB port kept turning the host away";
    }

    void write(std::string_view bytes) {
        ASSERT_TRUE(m_client) << "no host connection";
        ASSERT_TRUE(m_client->write(bytes));
    }
    void send(const std::string& command) { write(command + (m_usb ? "\r\n" : "\r")); }

    // The next reply without its line end (LF on USB, CR LF on RS232); empty after the deadline.
    std::optional<std::string> reply() {
        if (!m_client) return std::nullopt;
        std::optional<std::string> text = m_usb ? m_client->readPacket(10s) : m_client->readLine(10s);
        if (text) text->erase(text->size() - (m_usb ? 1 : std::min<std::size_t>(2, text->size())));
        return text;
    }

    // The next line as it came, with its line end (LF on USB, CR LF on RS232).
    std::optional<std::string> rawLine() {
        if (!m_client)
            return std::nullopt;
        return m_client->readLine(10s);
    }

    // A screen slice: "*", 500 bytes of picture that may hold any byte, its LF, the line end.
    std::optional<std::string> slice() {
        if (!m_client) return std::nullopt;
        return m_usb ? m_client->readPacket(10s) : m_client->readBytes(504, 10s);
    }

private:
    void open() {
        m_client = m_usb ? HostClient::connectSocket(m_port) : HostClient::openTerminal(m_port);
        ASSERT_TRUE(m_client) << m_port;
    }

    fs::path m_port;
    bool m_usb;
    std::unique_ptr<HostClient> m_client;
};

// On a board the program does not serve (a blank EEPROM), the wrong-hardware screen is final: the
// host can still identify the meter and read it, but every command that would change a screen or
// start work is refused, and the screen stays.
TEST(HostLinkProgram, OnABoardItDoesNotServeTheHostCannotLeaveTheWrongHardwareScreen) {
    Folders dirs;
    MeterWithPorts meter(dirs.run, {});
    ASSERT_TRUE(meter.started()) << meter.process().output();
    ASSERT_TRUE(meter.process().waitForOutput("Instrument 'Invalid', type 0")) << meter.process().output();
    // The wrong-hardware screen once drawn, on white, after the start-up picture on blue.
    std::optional<platform::gdi::PngImage> locked;
    for (int i = 0; i < 500; ++i) {
        locked = meter.screen();
        ASSERT_TRUE(locked);
        if (locked->pixels.back() == 0xFFFFFFu)
            break;
    }
    const struct {
        const char* command;
        const char* reply;
    } exchanges[] = {
        {"$VE", R"(\*VX\d\.\d\d)"},
        {"$II", R"(\*XXXX \d+ .*)"},
        {"$KP", R"(\*( 0){10})"},
        {"$MM 1", R"(\?USB IS NOT SUPPORTED)"},
        {"$SK 0", R"(\?USB IS NOT SUPPORTED)"},
        {"$SK 8", R"(\?USB IS NOT SUPPORTED)"},
        {"$ZE", R"(\?USB IS NOT SUPPORTED)"},
        {"$FP", R"(\?USB IS NOT SUPPORTED)"},
        {"$KF 3", R"(\?USB IS NOT SUPPORTED)"},
        {"$CS 2", R"(\?NOT IN HOST MODE)"},
        {"$MZ 282", R"(\?USB IS NOT SUPPORTED)"},
        {"$RE 0", R"(\?USB IS NOT SUPPORTED)"},
        {"$AZ$VE", R"(\?USB IS NOT SUPPORTED)"},
        {"$SA", R"(\?USB IS NOT SUPPORTED)"},
        {"$VE", R"(\*VX\d\.\d\d)"},
    };
    HostSession host(dirs.run / "usb");
    for (const auto& exchange : exchanges) {
        SCOPED_TRACE(exchange.command);
        host.send(exchange.command);
        const std::optional<std::string> reply = host.reply();
        ASSERT_TRUE(reply);
        EXPECT_TRUE(boost::regex_match(*reply, boost::regex(exchange.reply))) << *reply;
    }
    const std::optional<platform::gdi::PngImage> after = meter.screen();
    ASSERT_TRUE(after);
    // The battery symbol at the top right may have changed meanwhile; the rest is the lock's.
    const auto withoutBattery = [](const platform::gdi::PngImage& image) {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width - 20; ++x)
                pixels.push_back(image.pixels[static_cast<std::size_t>(y * image.width + x)]);
        }
        return pixels;
    };
    EXPECT_TRUE(withoutBattery(*after) == withoutBattery(*locked)) << "the wrong-hardware screen was left";
    meter.process().signal(SIGINT);
    EXPECT_EQ(meter.process().wait(), 0) << meter.process().output();
}

// The host reads a key's bit for as long as the key is held, here by a key script, on every hold:
// "KP" numbers the keys as "SK" does (Right 4, Left 5, Up 6, Down 7), so that the key "SK" n presses
// is bit n, the n-th figure from the right.
TEST(HostLinkProgram, TheKeyStateShowsEachHeldKeyAtItsKeyPressNumber) {
    const struct {
        const char* key;
        const char* state;
    } cases[] = {
        {"Right", "* 0 0 0 0 0 1 0 0 0 0"},
        {"Left", "* 0 0 0 0 1 0 0 0 0 0"},
        {"Up", "* 0 0 0 1 0 0 0 0 0 0"},
        {"Down", "* 0 0 1 0 0 0 0 0 0 0"},
    };
    Folders dirs;
    MeterWithPorts meter(dirs.run, {"--hardware-type", "2", "--keys", "-"}, true);
    ASSERT_TRUE(meter.started()) << meter.process().output();
    HostSession host(dirs.run / "usb");
    const auto waitFor = [&](const std::string& wanted) {
        std::optional<std::string> state;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        do {
            host.send("$KP");
            state = host.reply();
            // The meter prints every command and reply: what it printed is read meanwhile, so
            // that it never waits for room to print.
            meter.process().waitForOutput("\x01", 10ms);
        } while (state != wanted && std::chrono::steady_clock::now() < deadline);
        return state;
    };
    const std::string none = "* 0 0 0 0 0 0 0 0 0 0";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        for (const char* hold : {"held", "held again"}) {
            meter.process().writeInput(std::string(c.key) + " 3000\n");
            EXPECT_EQ(waitFor(c.state), c.state) << hold;
            EXPECT_EQ(waitFor(none), none) << "let go";
        }
    }
    meter.process().signal(SIGINT);
    EXPECT_EQ(meter.process().wait(), 0) << meter.process().output();
}

// A command and the replies it must get, each matched whole (ECMAScript); a port can differ.
struct Exchange {
    std::string command;
    std::vector<std::string> replies;
    std::optional<std::vector<std::string>> rs232Replies = std::nullopt;
};

// Every command class the meter knows, in an order whose replies do not depend on timing: reads,
// writes read back, the mode and zeroing commands, the head relay, unknown names, service words.
// The head's own answers come back as the head wrote them, with its CR.
const std::vector<Exchange>& conversation() {
    static const std::vector<Exchange> all = {
        {"$VE", {R"(\*VX\d\.\d\d)"}},
        {"$vf", {R"(\*VX\d\.\d\d\.\d\d)"}},
        {"$VB", {R"(\*\d+\.\d+)"}},
        {"$WS 6234", {R"(\*)"}},
        {"$II", {R"(\*\S+ 6234 .+)"}},
        {"$HW 1", {R"(\*\d+)"}},
        {"$HW 3", {R"(\?PARAM ERROR)"}},
        {"$HP", {R"(\*)"}},
        {"$AE", {R"(\*1)"}},
        {"$GE", {R"(\*.*)"}},
        {"$DE", {R"(\*1)"}},
        {"$BV", {R"(\*\d+)"}},
        {"$BS", {R"(\*\d+)"}},
        {"$RC 1", {R"(\*)"}},
        {"$RC", {R"(\*1)"}},
        {"$RC 0", {R"(\*)"}},
        {"$RC", {R"(\*0)"}},
        {"$AD 1", {R"(\*\d+)"}},
        {"$CV 1", {R"(\*\d+)"}},
        {"$AD 8", {R"(\?PARAM ERROR)"}},
        {"$HRPW 1 5 1", {R"(\*1)"}},
        {"$HRPR 1 5", {R"(\*1)"}},
        {"$CT 12:34", {R"(\*)"}},
        {"$QT", {R"(\*12:3[45])"}},
        {"$CD 03/05/2013", {R"(\*)"}},
        {"$QD", {R"(\*03/05/2013)"}},
        {"$WK 10 2 1 2 15", {R"(\*)"}},
        {"$RK 10 2", {R"(\*0010 2 0001 0002)"}},
        {"$WK 10 2 1 2 16", {R"(\?CHECKSUM ERROR)"}},
        {"$KP", {R"(\*( [01]){10})"}},
        {"$DI 0", {R"(\* 230454 \d+ 54 500)"}},
        {"$DI -1", {R"(\* 0 0 0 500)"}},
        {"$MM", {R"(\*\d+)"}},
        {"$FP", {R"(\*[^\r]*\r)"}},
        {"$FE", {R"(\*[^\r]*\r)"}},
        {"$FB", {R"(\*[^\r]*\r)"}},
        {"$FS 0", {R"(\*[^\r]*\r)"}},
        {"$FS 7", {R"(\?PARAM ERROR)"}},
        {"$BQ 1", {R"((\*[^\r]*|\?NOT SUPPORTED)\r)"}},
        {"$ZQ", {R"(\*ZEROING NOT STARTED)"}},
        {"$ZS", {R"(\?ZEROING NOT STARTED)"}},
        {"$ZE", {R"(\*)"}},
        {"$ZA", {R"(\*ZEROING (ABORTED|COMPLETED))"}},  // completed on a slow machine
        {"$KF 1", {R"(\*)"}},
        {"$KF 0", {R"(\*)"}},
        {"$KF 3", {R"(\*)"}},
        // In PC control the head answers for the mode commands.
        {"$MM", {R"(\* \d+( \d+)*\r)"}},
        {"$KF 2", {R"(\*)"}},
        {"$CS 1", {R"(\* STOPPED)"}},
        {"$AZ$VE", {R"(\*SA\d\.\d\d\r)"}},
        {"$SA", {R"(\* [\d.]+\r)"}},
        {"$HELLO", {R"(\?NOT RECOGNIZED)"}},
        {"$hello", {R"(\?NOT RECOGNIZED)"}},
        {"$NORES", {}},
        {"$avmem", {R"(\*AvMemStart=0x[0-9A-F]+ AvMemNow=0x[0-9A-F]+ Ref=-?\d+ \d+\.\d\d Precent \n)"}},
        {"$RSPRN", {"\\*RS232 test\r\n"}, std::vector<std::string>{R"(\*RS232 test)", ""}},
        {"$REUSB", {R"(\*)"}},
        {"$MZ 281", {R"(\*)"}},
        {"$SK 6", {R"(\*)"}},
        {"$VE", {R"(\*VX\d\.\d\d)"}},
    };
    return all;
}

// What a noisy line or a confused host throws at a port, and the error replies the meter owes it:
// after each the next real command must be answered as if nothing had happened.
struct Garbage {
    std::string bytes;
    std::vector<std::string> usbReplies;
    std::vector<std::string> rs232Replies;
};

std::vector<Garbage> garbage() {
    std::mt19937 random(16);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string noise;
    while (noise.size() < 300) {
        const char c = static_cast<char>(byte(random));
        // A "$" would start a line on RS232 and could make a real command.
        if (c != '$') noise += c;
    }
    using namespace std::string_literals;
    return {
        {noise, {"?NO DOLLAR"}, {}},
        {std::string(16, '\0'), {"?NO DOLLAR"}, {}},
        {"\0\0$\0VE\0\r\n"s, {"?NO DOLLAR"}, {"?UC '\0VE\0'"s}},
        {"$\0VE\0\r\n"s, {"?UC '\0VE\0'"s}, {"?UC '\0VE\0'"s}},
        // Overlong: two frames on USB; on RS232 the line is dropped at 1024 bytes, the rest is noise.
        {"$" + std::string(1100, '#') + "\r\n", {"?NO TERMINATOR", "?NO DOLLAR"}, {}},
        {"$#$VE\r\n", {"?UC '#$VE'"}, {"?UC '#$VE'"}},
    };
}

// Runs the whole conversation on one port of a running meter, with garbage between the commands
// and a reconnect halfway.
void converse(const fs::path& runDir, const std::string& port, ChildProcess& meter) {
    HostSession host(runDir / port);
    const std::vector<Garbage> noise = garbage();
    const auto& exchanges = conversation();
    std::size_t nextNoise = 0;
    const auto drainMeterOutput = [&meter] { meter.waitForOutput("\x01", 20ms); };
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        const Exchange& exchange = exchanges[i];
        if (i == exchanges.size() / 2) {
            host.reconnect();
        }
        if (i % 4 == 3) {
            const Garbage& junk = noise[nextNoise++ % noise.size()];
            host.write(junk.bytes);
            for (const std::string& expected : host.usb() ? junk.usbReplies : junk.rs232Replies) {
                EXPECT_EQ(host.reply(), expected) << port << " garbage " << nextNoise - 1;
            }
        }
        host.send(exchange.command);
        const auto& replies = !host.usb() && exchange.rs232Replies ? *exchange.rs232Replies
                                                                    : exchange.replies;
        for (const std::string& pattern : replies) {
            const std::optional<std::string> reply = host.reply();
            ASSERT_TRUE(reply) << port << ' ' << exchange.command << '\n' << meter.output();
            EXPECT_TRUE(boost::regex_match(*reply, boost::regex(pattern)))
                << port << ' ' << exchange.command << " answered '" << *reply << "'";
        }
        drainMeterOutput();
    }
}

// A screen capture's first slice arrives whole, with the port's line end.
void expectFirstSlice(HostSession& host) {
    host.send("$DI 0");
    ASSERT_TRUE(host.reply());
    host.send("$DI 1");
    const std::optional<std::string> slice = host.slice();
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->front(), '*');
    EXPECT_EQ(slice->substr(501), host.usb() ? "\n\n" : "\n\r\n");
    host.send("$DI -1");
    EXPECT_EQ(host.reply(), "* 0 0 0 500");
}

// The readings a host asks for with "CS" 2 while a measurement runs ("FP" shows the power mode's
// measurement screen once the head is identified): one reading per line, a line per packet on the
// USB stream socket ending in LF, and on RS232 ending in CR LF.
class HostStream : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(meter.started()) << meter.process().output();
        // The thermopile's range setting, read last: the head's settings are published.
        ASSERT_TRUE(meter.process().waitForOutput("range: 0 AUTO")) << meter.process().output();
    }
    void startReadings(HostSession& host) {
        host.send("$FP");
        ASSERT_TRUE(host.reply());
        host.send("$CS 2");
        EXPECT_EQ(host.reply(), "* STARTED");
    }

    static constexpr int lines = 12;
    Folders dirs;
    MeterWithPorts meter{dirs.run};
};

TEST_F(HostStream, OnTheUsbStreamSocketEachPacketIsOneLineEndingInLineFeed) {
    HostSession host(dirs.run / "usb");
    auto stream = HostClient::connectSocket(dirs.run / "usb-stream");
    ASSERT_TRUE(stream);
    startReadings(host);
    for (int i = 0; i < lines; ++i) {
        const std::optional<std::string> packet = stream->readPacket(10s);
        ASSERT_TRUE(packet) << meter.process().output();
        EXPECT_TRUE(boost::regex_match(*packet, boost::regex(R"(\*[^\r\n]+\n)")))
            << "packet '" << *packet << "'";
    }
    host.send("$CS 1");
    EXPECT_EQ(host.reply(), "* STOPPED");
}

TEST_F(HostStream, OnTheTerminalEachLineEndsInOneCarriageReturnAndLineFeed) {
    HostSession host(dirs.run / "rs232");
    startReadings(host);
    for (int i = 0; i < lines; ++i) {
        const std::optional<std::string> line = host.rawLine();
        ASSERT_TRUE(line) << meter.process().output();
        EXPECT_TRUE(boost::regex_match(*line, boost::regex(R"(\*[^\r\n]+\r\n)")))
            << "line '" << *line << "'";
    }
    host.send("$CS 1");
    std::optional<std::string> line;
    while ((line = host.reply()) && *line != "* STOPPED") {
    }
    EXPECT_EQ(line, "* STOPPED");
}

// One port streams at a time. A host on the other port that asks for the stream takes it: the host
// that had it reads "* STOPPED" as its last stream line, as after a stop of its own, while its
// replies stay its own.
TEST_F(HostStream, AHostThatLosesTheStreamToTheOtherPortIsToldSo) {
    HostSession usb(dirs.run / "usb");
    auto stream = HostClient::connectSocket(dirs.run / "usb-stream");
    ASSERT_TRUE(stream);
    startReadings(usb);
    ASSERT_TRUE(stream->readPacket(10s)) << meter.process().output();

    HostSession rs232(dirs.run / "rs232");
    rs232.send("$CS 2");
    EXPECT_EQ(rs232.reply(), "* STARTED");
    std::optional<std::string> packet;
    while ((packet = stream->readPacket(10s)) && *packet != "* STOPPED\n") {
    }
    EXPECT_EQ(packet, "* STOPPED\n") << meter.process().output();
    EXPECT_EQ(stream->readAvailable(500ms), "") << "a line after the stream went elsewhere";
    const std::optional<std::string> reading = rs232.rawLine();
    ASSERT_TRUE(reading);
    EXPECT_TRUE(boost::regex_match(*reading, boost::regex(R"(\*\S+ T [0-9A-F]{1,6}\r\n)"))) << *reading;
    usb.send("$VE");
    EXPECT_EQ(usb.reply(), "*VX1.41");
}

// The host switches the head off and on again, at once ("MZ" 282) or in two steps, and asks for
// the readings again (its commands ended the stream): the meter has taken the head up again, and
// the readings flow, each stamped by the head as before.
TEST_F(HostStream, AfterTheHostSwitchesTheHeadOffAndOnItsStampedReadingsFlowAgain) {
    HostSession host(dirs.run / "usb");
    auto stream = HostClient::connectSocket(dirs.run / "usb-stream");
    ASSERT_TRUE(stream);
    startReadings(host);
    const std::vector<std::string> cases[] = {{"$MZ 282"}, {"$MZ 280", "$MZ 281"}};
    for (const std::vector<std::string>& power : cases) {
        SCOPED_TRACE(power.front());
        for (const std::string& command : power) {
            host.send(command);
            EXPECT_EQ(host.reply(), "*");
        }
        host.send("$CS 2");
        EXPECT_EQ(host.reply(), "* STARTED");
        // More than the lines still on their way when the power went.
        for (int stamped = 0; stamped < 20;) {
            const std::optional<std::string> packet = stream->readPacket(10s);
            ASSERT_TRUE(packet) << meter.process().output();
            if (boost::regex_match(*packet, boost::regex(R"(\*\S+ T [0-9A-F]{1,6}\n)"))) ++stamped;
        }
    }
}

TEST(HostLinkProgram, AHostOnTheSocketGetsEveryCommandAnsweredThroughGarbageAndAReconnect) {
    Folders dirs;
    MeterWithPorts meter(dirs.run);
    ASSERT_TRUE(meter.started()) << meter.process().output();
    converse(dirs.run, "usb", meter.process());
    HostSession host(dirs.run / "usb");
    expectFirstSlice(host);

    // Stream lines go to the stream socket while the host asks for them and a measurement runs.
    auto stream = HostClient::connectSocket(dirs.run / "usb-stream");
    ASSERT_TRUE(stream);
    host.send("$FP");
    ASSERT_TRUE(host.reply());
    host.send("$CS 2");
    EXPECT_EQ(host.reply(), "* STARTED");
    const std::optional<std::string> line = stream->readPacket(10s);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->front(), '*') << *line;
    host.send("$CS 1");
    EXPECT_EQ(host.reply(), "* STOPPED");

    // The host's last word ends the program at once, after the host has read its reply.
    host.send("$EXAPP");
    EXPECT_EQ(host.reply(), "*");
    EXPECT_EQ(meter.process().wait(), 0) << meter.process().output();
}

// Unplugging is closing the connection: a host that plugs in right after the last one went away
// is the only host there, and gets its answers, however soon it comes.
TEST(HostLinkProgram, AHostThatPlugsInRightAfterTheLastOneLeftIsAnswered) {
    Folders dirs;
    MeterWithPorts meter(dirs.run);
    ASSERT_TRUE(meter.started()) << meter.process().output();
    std::unique_ptr<HostClient> host;
    for (int plug = 0; plug < 30; ++plug) {
        SCOPED_TRACE("plug " + std::to_string(plug));
        host.reset();
        host = HostClient::connectSocket(dirs.run / "usb");
        ASSERT_TRUE(host);
        ASSERT_TRUE(host->write("$VE\r\n"));
        const std::optional<std::string> reply = host->readLine();
        ASSERT_TRUE(reply) << meter.process().output();
        EXPECT_EQ(reply->substr(0, 3), "*VX") << *reply;
    }
}

TEST(HostLinkProgram, AHostOnTheTerminalGetsEveryCommandAnsweredThroughGarbageAndAReopen) {
    Folders dirs;
    MeterWithPorts meter(dirs.run);
    ASSERT_TRUE(meter.started()) << meter.process().output();
    converse(dirs.run, "rs232", meter.process());
    HostSession host(dirs.run / "rs232");
    expectFirstSlice(host);

    // Stream lines share the terminal with the replies, all before the reply that stops them;
    // they flow while a measurement runs.
    host.send("$FP");
    ASSERT_TRUE(host.reply());
    host.send("$CS 2");
    EXPECT_EQ(host.reply(), "* STARTED");
    std::optional<std::string> line = host.reply();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->front(), '*') << *line;
    host.send("$CS 1");
    while ((line = host.reply()) && *line != "* STOPPED") {
        EXPECT_EQ(line->front(), '*') << *line;
    }
    EXPECT_EQ(line, "* STOPPED");

    host.send("$RE 2");
    EXPECT_EQ(host.reply(), "*");
    EXPECT_EQ(meter.process().wait(), 4) << meter.process().output();
}

// A host sets the date over and over without waiting for the replies, and the meter is killed
// (SIGKILL, as a power loss stops it) at a random moment of the flood: every start after keeps the
// date, since the clock file is never left cut.
TEST(HostLinkProgram, ADateSetBeforeAKillMidClockFloodIsThereAtTheNextStart) {
    Folders dirs;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(0, 150);
    const std::string setDate = "$CD 03/05/2031\r\n";
    for (int kill = 0; kill < 10; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        MeterWithPorts meter(dirs.run);
        ASSERT_TRUE(meter.started()) << meter.process().output();
        auto usb = HostClient::connectSocket(dirs.run / "usb");
        ASSERT_TRUE(usb);
        if (kill == 0) {
            ASSERT_TRUE(usb->write(setDate));
            ASSERT_EQ(usb->readPacket(10s), "*\n");
        }
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(usb->write(setDate));
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        meter.process().signal(SIGKILL);
        EXPECT_EQ(meter.process().wait(), 128 + SIGKILL);
    }
    MeterWithPorts meter(dirs.run);
    ASSERT_TRUE(meter.started()) << meter.process().output();
    auto usb = HostClient::connectSocket(dirs.run / "usb");
    ASSERT_TRUE(usb && usb->write("$QD\r\n"));
    EXPECT_EQ(usb->readPacket(10s), "*03/05/2031\n");
    meter.process().signal(SIGINT);
    EXPECT_EQ(meter.process().wait(), 0);
}

// A serial number the host sets is the one the meter names after its next start; one the meter
// would not keep (777, below the instrument's range) is refused, and the serial stays as it was.
TEST(HostLinkProgram, ASerialNumberTheHostSetsIsTheOneNamedAfterARestart) {
    Folders dirs;
    const auto ask = [](HostClient& usb, const std::string& command) {
        EXPECT_TRUE(usb.write(command + "\r\n"));
        return usb.readPacket(10s).value_or("<no reply>");
    };
    {
        MeterWithPorts meter(dirs.run);
        ASSERT_TRUE(meter.started()) << meter.process().output();
        auto usb = HostClient::connectSocket(dirs.run / "usb");
        ASSERT_TRUE(usb);
        EXPECT_EQ(ask(*usb, "$WS 6000"), "*\n");
        EXPECT_EQ(ask(*usb, "$WS 777"), "?PARAM ERROR\n");
        EXPECT_EQ(ask(*usb, "$II"), "*VLTX 6000 Veltrix\n");
        meter.process().signal(SIGINT);
        EXPECT_EQ(meter.process().wait(), 0);
    }
    MeterWithPorts meter(dirs.run);
    ASSERT_TRUE(meter.started()) << meter.process().output();
    auto usb = HostClient::connectSocket(dirs.run / "usb");
    ASSERT_TRUE(usb);
    EXPECT_EQ(ask(*usb, "$II"), "*VLTX 6000 Veltrix\n");
    meter.process().signal(SIGINT);
    EXPECT_EQ(meter.process().wait(), 0);
}

}  // namespace

// On a terminal a stream line's CR and LF can come in two reads; the script prints the line end
// once, without the CR. A terminal pair stands in for the meter's RS232 port, so the split is made
// where the test wants it.
TEST(HostScript, AStreamLineEndSplitAcrossTwoReadsPrintsNoCr) {
    int meterSide = -1;
    int hostSide = -1;
    ASSERT_EQ(openpty(&meterSide, &hostSide, nullptr, nullptr, nullptr), 0);
    const std::string terminal = ttyname(hostSide);
    ChildProcess script(VELTRIX_HOST_SCRIPT, {"--stream", terminal, "$CS 2"});
    std::string asked;
    for (char c = 0; c != '\r' && read(meterSide, &c, 1) == 1;)
        asked += c;
    ASSERT_EQ(asked, "$CS 2\r");
    const auto say = [&](const std::string& text) {
        ASSERT_EQ(write(meterSide, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    say("* STARTED\r\n");
    ASSERT_TRUE(script.waitForOutput("* STARTED")) << script.output();
    say("*1.0E+000 T 1\r");
    ASSERT_TRUE(script.waitForOutput("*1.0E+000 T 1")) << script.output();
    say("\n*2.0E+000 T 2\r\n");
    ASSERT_TRUE(script.waitForOutput("*2.0E+000 T 2\n")) << script.output();
    script.signal(SIGINT);
    script.wait();
    EXPECT_EQ(script.output().find('\r'), std::string::npos) << script.output();
    close(meterSide);
    close(hostSide);
}
