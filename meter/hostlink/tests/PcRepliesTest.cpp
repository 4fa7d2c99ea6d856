// Every reply class to its text, as the module writes it (without the line end it adds).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "meter/hostlink/PcReplyWriter.h"

namespace {

namespace Out = ToPcCommsModule;

// Stands in for the module: the base class turns a response into text and calls sendReply, which
// is recorded here. Overriding some handle overloads hides the others in this class, so the
// using-declaration brings them back.
class RecordingReplyWriter final : public PcReplyWriter {
public:
    struct Reply {
        std::uint32_t destination;
        std::string text;
    };
    std::vector<Reply> replies;
    // Counts the messages that reach one of the four handlers below, which produce no text of
    // their own.
    int controls = 0;

    void sendReply(std::uint32_t destination, const std::string& text) override {
        replies.push_back({destination, text});
    }
    void handle(const Out::CsModeChanged&) override { ++controls; }
    void handle(const Out::ReconnectUSB&) override { ++controls; }
    void handle(const Out::SetBaudRate&) override { ++controls; }
    void handle(const Out::Stream&) override { ++controls; }
    using PcReplyWriter::handle;
};

// The message is held through its base, so accept has to find the right handler. The unique_ptr
// makes a row movable but not copyable.
struct ReplyCase {
    std::unique_ptr<Out::Message> message;
    std::string text;
};

// The expected text comes first because the pack has to be last for its types to be deduced. The
// remaining arguments go to the constructor of R in their order.
template <class R, class... Fields>
ReplyCase make(std::string text, Fields... fields) {
    return {std::make_unique<R>(std::move(fields)...), std::move(text)};
}

TEST(PcRepliesTest, everyResponseClassToItsText) {
    // Filled with push_back because an initializer list would have to copy its elements, which
    // these rows do not allow.
    std::vector<ReplyCase> cases;
    // Versions are counted in hundredths with two digits after the point: 141 gives 1.41, and 5
    // gives 0.05.
    cases.push_back(make<Out::VeResponse>("*XY1.41", std::wstring(L"XY"), 141));
    cases.push_back(make<Out::VeResponse>("*SA0.05", std::wstring(L"SA"), 5));
    // The last number is padded to two digits, so 203 and 7 become 2.03.07.
    cases.push_back(make<Out::VfResponse>("*VX2.03.07", std::wstring(L"VX"), 203, 7));
    cases.push_back(make<Out::VbResponse>("*1.00", 100));
    // The wide character U+00E9 leaves as the single byte E9, not as a UTF-8 pair.
    cases.push_back(make<Out::IiResponse>("*Veltrix 123456 Caf\xE9", std::wstring(L"Veltrix"),
                                          123456u, std::wstring(L"Caf\u00E9")));
    cases.push_back(make<Out::GeResponse>("*SENSOR CHANGED", std::string("SENSOR CHANGED")));
    cases.push_back(make<Out::GeResponse>("*", std::string()));
    cases.push_back(make<Out::CsResponse>("* STARTED", std::string(" STARTED")));
    cases.push_back(make<Out::DeResponse>("*text", std::string("text")));
    cases.push_back(make<Out::DiResponse>("*1234", std::string("1234")));
    cases.push_back(make<Out::HwResponse>("*4294967295", 4294967295u));
    cases.push_back(make<Out::BvResponse>("*-12", -12));
    cases.push_back(make<Out::AdResponse>("*1023", 1023));
    cases.push_back(make<Out::CvResponse>("*0", 0));
    cases.push_back(make<Out::HrprResponse>("*1", 1));
    cases.push_back(make<Out::HrpwResponse>("*0", 0));
    cases.push_back(make<Out::BsResponse>("*6", 6));
    // -1 prints nothing after the star, while 0 and 1 print their digit.
    cases.push_back(make<Out::RcResponse>("*", -1));
    cases.push_back(make<Out::RcResponse>("*0", 0));
    cases.push_back(make<Out::RcResponse>("*1", 1));
    cases.push_back(make<Out::QdResponse>("*03/05/2019", Date(2019, march, 5)));
    cases.push_back(make<Out::QdResponse>("*12/31/2070", Date(2070, december, 31)));
    // Seconds are dropped, not rounded: 7:05:59 stays 07:05.
    cases.push_back(make<Out::QtResponse>("*07:05", Time(7, 5, 59)));
    // Address and words are four upper-case hex digits. The count comes from the length of the
    // list, and an empty list leaves no blank after its 0.
    cases.push_back(make<Out::RkResponse>("*0010 2 0001 ABCD", std::uint16_t{0x10},
                                          std::vector<std::uint16_t>{1, 0xABCD}));
    cases.push_back(make<Out::RkResponse>("*FFFF 0", std::uint16_t{0xFFFF},
                                          std::vector<std::uint16_t>{}));
    cases.push_back(make<Out::AeResponse>("*1"));
    // This text already brings its star, and no second one is put in front.
    cases.push_back(make<Out::KpResponse>("*0005", std::string("*0005")));
    // AZ loses one LF at its end and no more: two become one, and a CR stays.
    cases.push_back(make<Out::AzResponse>("*OK", std::string("*OK\n")));
    cases.push_back(make<Out::AzResponse>("*OK\n", std::string("*OK\n\n")));
    cases.push_back(make<Out::AzResponse>("*OK\r", std::string("*OK\r")));
    cases.push_back(make<Out::Response>("?PARAM ERROR", std::string("?PARAM ERROR")));
    // A plain Response goes out unchanged, its final LF included, unlike the AZ text above.
    cases.push_back(make<Out::Response>("*AvMem \n", std::string("*AvMem \n")));
    cases.push_back(make<Out::MzResponse>("*"));
    cases.push_back(make<Out::CtResponse>("*"));
    cases.push_back(make<Out::CdResponse>("*"));
    cases.push_back(make<Out::WkResponse>("*"));
    cases.push_back(make<Out::WsResponse>("*"));
    cases.push_back(make<Out::HpResponse>("*"));
    cases.push_back(make<Out::SdResponse>("*"));
    cases.push_back(make<Out::ReResponse>("*"));
    cases.push_back(make<Out::ZeResponse>("*"));
    cases.push_back(make<Out::KfResponse>("*"));

    for (ReplyCase& c : cases) {
        const auto& message = *c.message;
        SCOPED_TRACE(typeid(message).name());
        // Several rows share a class, so the text is needed to tell which of them failed.
        SCOPED_TRACE(c.text);
        // Set on the message and not on the writer, so the reply can carry 2 only if it was taken
        // from there.
        c.message->destination = 2;
        RecordingReplyWriter writer;
        c.message->accept(writer);
        ASSERT_EQ(writer.replies.size(), 1u);
        EXPECT_EQ(writer.replies.front().text, c.text);
        EXPECT_EQ(writer.replies.front().destination, 2u);
        EXPECT_EQ(writer.controls, 0);
    }
}

// These four must not fall through to sendReply, not even Stream, which does carry text.
TEST(PcRepliesTest, controlMessagesAndStreamLinesAreLeftToTheModule) {
    RecordingReplyWriter writer;
    Out::CsModeChanged(true).accept(writer);
    Out::ReconnectUSB().accept(writer);
    Out::SetBaudRate(9600u).accept(writer);
    Out::Stream(std::string("*1.0\n")).accept(writer);
    EXPECT_EQ(writer.controls, 4);
    EXPECT_TRUE(writer.replies.empty());
}

}  // namespace
