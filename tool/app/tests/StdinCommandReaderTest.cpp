// The standard-input reader driven through a stream pair, as another program drives the tool:
// words are answered in order, and input of any length is read in one pass, a line past the bound
// dropped with one line that says so.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>


#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/Clock.h"
#include "tool/app/CPortMgrDlg.h"
#include "tool/app/StandardOutput.h"
#include "tool/app/StdinCommandReader.h"
#include "tool/app/tests/OperationFixture.h"

namespace {

using namespace std::chrono_literals;

// A reader on one end of a stream pair, its answers captured, its pauses short.
class StdinReader : public testing::Test {
protected:
    StdinReader() {
        platform::kernel::setSleepScale(0.001);
        int ends[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        m_readEnd = ends[0];
        m_writeEnd = ends[1];
        m_reader = std::make_unique<StdinCommandReader>(m_readEnd, nullptr);
    }
    ~StdinReader() override {
        // A reader that has stopped reading leaves the writer no way to finish: shut the stream.
        m_reader.reset();
        ::shutdown(m_readEnd, SHUT_RDWR);
        if (m_writer.joinable()) m_writer.join();
        ::close(m_readEnd);
        ::close(m_writeEnd);
        platform::kernel::setSleepScale(1.0);
    }

    // Writes the text on a thread of its own (the stream holds far less than the text), then
    // ends the input.
    void send(std::string text) {
        m_writer = std::thread([this, text = std::move(text)] {
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = ::send(m_writeEnd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::shutdown(m_writeEnd, SHUT_WR);
        });
    }
    // The answers once the reader has read its input to the end; the bound only guards a hang.
    std::vector<std::string> answers() {
        EXPECT_TRUE(optest::eventually([&] { return m_reader->HasEnded(); }, 60s)) << m_output.Text().size();
        return m_output.Lines();
    }
    static std::string completed() { return CPortMgrDlg::OperationsCompleted() ? "Yes\n" : "No\n"; }

    ostrel::StandardOutputCapture m_output;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    std::unique_ptr<StdinCommandReader> m_reader;
    std::thread m_writer;
};

const std::string dropped = "Input line longer than 65536 bytes dropped\n";

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int n = 0; n < times; ++n) all += text;
    return all;
}

TEST_F(StdinReader, AFourMegabyteLineIsDroppedAndTheNextWordIsAnswered) {
    send(std::string(4 << 20, 'x') + "\n?Completed\n");
    EXPECT_EQ(answers(), (std::vector<std::string>{dropped, completed()}));
}

// Words the tool does not know are echoed and cost no pause: with a pause of five minutes after
// each, the word after a hundred unknown ones is still answered (the bound only guards a hang).
TEST_F(StdinReader, UnknownWordsCostNoPause) {
    platform::kernel::setSleepScale(1000.0);
    std::string input;
    std::vector<std::string> expected;
    for (int n = 0; n < 100; ++n) {
        input += "w" + std::to_string(n) + " ";
        expected.push_back("w" + std::to_string(n) + "\n");
    }
    send(input + "\n?Completed\n");
    expected.push_back(completed());
    EXPECT_TRUE(optest::eventually([&] { return m_output.Lines().size() >= expected.size(); }))
        << m_output.Lines().size();
    EXPECT_EQ(m_output.Lines(), expected);
}

struct WordCase {
    const char* name;
    std::string input;
    std::vector<std::string> answers;

    friend void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }
};

class StdinWords : public StdinReader, public testing::WithParamInterface<WordCase> {};

TEST_P(StdinWords, AreAnsweredInOrder) {
    send(GetParam().input);
    EXPECT_EQ(answers(), GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(
    StdinReader, StdinWords,
    testing::Values(
        WordCase{"BlanksSeparateWords", "  one\ttwo \r\n\nthree\n", {"one\n", "two\n", "three\n"}},
        WordCase{"TheEndOfInputEndsTheLastWord", "one two", {"one\n", "two\n"}},
        WordCase{"ALineAtTheBoundIsKept", std::string(65531, 'w') + " next\nlast\n",
                 {std::string(65531, 'w') + "\n", "next\n", "last\n"}},
        WordCase{"ALongLineGoesWholeWithTheWordsBeforeItsEnd",
                 "before " + std::string(65537, 'w') + " after\nnext\n", {dropped, "next\n"}},
        WordCase{"ALongLineOfShortWordsIsDroppedWhole", repeated("x ", 40000) + "\nnext\n",
                 {dropped, "next\n"}},
        WordCase{"TheBoundCountsTheBlanksOfALine", repeated(" ", 65537) + "one\ntwo\n", {dropped, "two\n"}},
        WordCase{"ALongLineAtTheEndIsDroppedToo", "one " + std::string(100000, 'w'), {dropped}},
        // Control bytes would work the terminal the answers go to: they come back escaped.
        WordCase{"ControlBytesAreEchoedEscaped", std::string("a\x1b[2Jb\x01\x7f c\0d\n", 13) + "next\n",
                 {"a\\x1b[2Jb\\x01\\x7f\n", "c\\x00d\n", "next\n"}},
        WordCase{"TwoLongLinesSayItTwice",
                 std::string(70000, 'a') + "\n" + std::string(70000, 'b') + "\nend\n", {dropped, dropped, "end\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
