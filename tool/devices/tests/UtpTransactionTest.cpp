/*
 * Steps the protocol's transactions by hand, without a volume or a device. A test builds a
 * transaction, looks at the message of its current state, writes a device's answer into that
 * message and calls Next, which moves to the following state or ends the transaction. Each step
 * replaces the message, so it has to be fetched again after every reply. The checks cover the
 * messages, the position and total, and the final result and text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/kernel/Clock.h"
#include "testsupport/TempDir.h"
#include "tool/devices/UtpTransaction.h"

namespace {

using Utp = UpdateTransportProtocol;

enum class Reply { pass, exit, busy, size, otherKey, vendor7 };

// Stores a device's answer in the current state's message, as the volume's send does.
void answer(Utp::Transaction& t, Reply reply, std::uint64_t value = 0) {
    api::ScsiUtpMsg& m = *t.GetState()->GetMessage();
    BYTE* s = m.GetSenseData();
    // Clears any earlier sense, so a pass carries no information and the other replies hold only
    // what is set below.
    std::memset(s, 0, 18);
    if (reply == Reply::pass) {
        m.SetScsiStatus(0);
        return;
    }
    // Status 2 is SCSI's CHECK CONDITION, which says that the sense data holds the answer. Key 9
    // is the vendor-specific one the protocol's responses use.
    m.SetScsiStatus(2);
    s[2] = reply == Reply::otherKey ? 5 : 9;
    // Bytes 12 and 13 together form the response code: 0x80 and 1 give EXIT (0x8001), 2 gives BUSY
    // (0x8002) and 3 gives SIZE (0x8003).
    s[12] = 0x80;
    s[13] = reply == Reply::exit ? 1 : reply == Reply::busy ? 2 : reply == Reply::size ? 3 : 7;
    // The low half goes big-endian into bytes 3 to 6 and the high half into bytes 8 to 11,
    // skipping byte 7. A value of 100000 (0x186A0) puts 00 01 86 A0 in the first group and zeros
    // in the second.
    for (int i = 0; i < 4; ++i) s[3 + i] = static_cast<BYTE>(value >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) s[8 + i] = static_cast<BYTE>(value >> (56 - 8 * i));
}

// The answer has to be in place before Next, which judges the current state by it.
void reply(Utp::Transaction& t, Reply r, std::uint64_t value = 0) {
    answer(t, r, value);
    t.Next();
}

class UtpTransactions : public ::testing::Test {
protected:
    // With a scale of zero the platform's sleeps cost no time, so long runs of busy answers stay
    // quick.
    UtpTransactions() { platform::kernel::setSleepScale(0.0); }
    ~UtpTransactions() override { platform::kernel::setSleepScale(1.0); }

    // A null volume is enough because the tests never send anything through the protocol.
    Utp protocol{nullptr};
};

TEST_F(UtpTransactions, CommandPassedAtOnce) {
    Utp::CommandTransaction t(protocol, L"erase");
    ASSERT_EQ(t.GetState()->GetId(), Utp::startState);
    auto* exec = dynamic_cast<api::Exec*>(t.GetState()->GetMessage());
    ASSERT_NE(exec, nullptr);
    EXPECT_EQ(exec->GetCommand(), L"erase");
    EXPECT_EQ(exec->GetUtpTag(), t.GetTag());
    reply(t, Reply::pass);
    ASSERT_TRUE(t.IsDone());
    EXPECT_EQ(t.GetDone().GetResult(), 0);
    // The sense is all zero here, so the code 0x8000 follows from the good status alone.
    EXPECT_EQ(t.GetDone().GetText(), L"PASS(0x8000)");
    EXPECT_EQ(t.GetDone().ToString(),
              L"   DoneState - tag:" + std::to_wstring(t.GetTag()) + L" // PASS(0x8000)");
}

TEST_F(UtpTransactions, CommandStallsOnTheFourthRepeatOfTheSameTicks) {
    Utp::CommandTransaction t(protocol, L"erase");
    // The first ticks become the total, and the position is the total less the ticks remaining: 10
    // - 10 = 0, then 10 - 7 = 3.
    reply(t, Reply::busy, 10);
    EXPECT_EQ(t.GetPosition(), 0);
    EXPECT_EQ(t.GetTotal(), 10);
    ASSERT_EQ(t.GetState()->GetId(), Utp::busyState);
    EXPECT_NE(dynamic_cast<api::Poll*>(t.GetState()->GetMessage()), nullptr);
    reply(t, Reply::busy, 7);
    EXPECT_EQ(t.GetPosition(), 3);
    reply(t, Reply::busy, 7);
    reply(t, Reply::busy, 7);
    EXPECT_FALSE(t.IsDone());
    // This is the fourth 7 in a row; three still count as a slow device.
    reply(t, Reply::busy, 7);
    ASSERT_TRUE(t.IsDone());
    EXPECT_EQ(t.GetDone().GetResult(), -65535);
    EXPECT_EQ(t.GetDone().GetText(), L"ERROR: Polling stalled. (-65535)");
}

TEST_F(UtpTransactions, ChangingTicksResetTheStallCount) {
    Utp::CommandTransaction t(protocol, L"erase");
    // Three sevens are one short of a stall, and the 5 breaks the run, so the count starts again.
    for (DWORD ticks : {10u, 7u, 7u, 7u, 5u}) {
        reply(t, Reply::busy, ticks);
    }
    EXPECT_FALSE(t.IsDone());
    reply(t, Reply::pass);
    EXPECT_EQ(t.GetDone().GetResult(), 0);
}

TEST_F(UtpTransactions, CommandEndsWithTheExitResultOrAnIllegalCode) {
    Utp::CommandTransaction exit(protocol, L"flash");
    // The cast keeps -22 to 32 bits (0xFFFFFFEA). Widened directly to 64 bits, the sign would also
    // fill the high half in bytes 8 to 11.
    reply(exit, Reply::exit, static_cast<DWORD>(-22));
    EXPECT_EQ(exit.GetDone().GetResult(), -22);
    EXPECT_EQ(exit.GetDone().GetText(), L"EXIT(0x8001), Response Info: 0xffffffea");

    Utp::CommandTransaction size(protocol, L"flash");
    // Only a read can use a SIZE answer; for a plain command it is illegal, and the text names the
    // message that received it.
    reply(size, Reply::size, 5);
    EXPECT_EQ(size.GetDone().GetResult(), -65536);
    EXPECT_EQ(size.GetDone().GetText(),
              L"Illegal ResponseCode(SIZE(0x8003)) for StartState->Exec(tag:" +
                  std::to_wstring(size.GetTag()) + L", lParam:00000000, cmd:flash) message. (-65536)");
}

TEST_F(UtpTransactions, ReadGetsTheAnnouncedSizeInBlocks) {
    Utp::ReadTransaction t(protocol, L"dump");
    reply(t, Reply::size, 100000);
    ASSERT_EQ(t.GetState()->GetId(), Utp::getDataState);
    auto* first = dynamic_cast<api::Get*>(t.GetState()->GetMessage());
    ASSERT_NE(first, nullptr);
    // The parameter counts blocks from 0; it is not a byte offset.
    EXPECT_EQ(first->GetParameter(), 0u);
    EXPECT_EQ(first->GetTransferSize(), 0x10000u);
    // The bytes go on as they arrive; a block longer than what is left gives only the rest.
    std::vector<BYTE> read;
    const auto take = [&](const std::vector<BYTE>& block) {
        const std::span<const BYTE> bytes = t.TakeBlock(block);
        read.insert(read.end(), bytes.begin(), bytes.end());
    };
    // Taking the block moves the position, and this has to happen before the pass: Next then finds
    // 34464 bytes left and makes another Get instead of ending.
    take(std::vector<BYTE>(0x10000, 1));
    EXPECT_EQ(t.GetPosition(), 0x10000);
    reply(t, Reply::pass);
    auto* second = dynamic_cast<api::Get*>(t.GetState()->GetMessage());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetParameter(), 1u);
    EXPECT_EQ(second->GetTransferSize(), 100000u - 65536u);
    // The block is again 65536 bytes long, but only the 34464 still missing are taken, so the
    // position stops exactly at the total.
    take(std::vector<BYTE>(0x10000, 2));
    EXPECT_EQ(t.GetPosition(), 100000);
    reply(t, Reply::pass);
    ASSERT_TRUE(t.IsDone());
    EXPECT_EQ(t.GetDone().GetResult(), 0);
    ASSERT_EQ(read.size(), 100000u);
    // The last byte of the first block and the first of the second show that the blocks join
    // without a gap or an overlap.
    EXPECT_EQ(read[65535], 1);
    EXPECT_EQ(read[65536], 2);
}

TEST_F(UtpTransactions, ReadWhoseExecPassesIsIllegal) {
    Utp::ReadTransaction t(protocol, L"dump");
    reply(t, Reply::pass);
    ASSERT_TRUE(t.IsDone());
    EXPECT_EQ(t.GetDone().GetResult(), -65536);
    EXPECT_NE(t.GetDone().GetText().find(L"PASS(0x8000)) for StartState->"), std::wstring::npos);
}

TEST_F(UtpTransactions, ReadRefusesSizesBeyondOneGibibyteBeforeAllocating) {
    Utp::ReadTransaction t(protocol, L"dump");
    // One byte over the limit of 1 GiB (0x40000000). The result 8 is the system's
    // ERROR_NOT_ENOUGH_MEMORY.
    reply(t, Reply::size, 0x40000001ull);
    ASSERT_TRUE(t.IsDone());
    EXPECT_EQ(t.GetDone().GetResult(), 8);
    EXPECT_EQ(t.GetTotal(), 0) << "nothing was taken on for reading";
}

TEST_F(UtpTransactions, WriteSendsTheFileInBlocks) {
    testsupport::TempDir dir;
    std::wstring file = (dir.path() / "image.bin").wstring();
    {
        // The inner scope closes the stream, so all 70000 bytes are in the file before the
        // transaction opens it.
        std::ofstream out(dir.path() / "image.bin", std::ios::binary);
        out << std::string(70000, 'x');
    }
    Utp::WriteTransaction t(protocol, L"load", file);
    ASSERT_EQ(t.GetTotal(), 70000);
    EXPECT_EQ(t.GetExecParameter(), 70000u);
    reply(t, Reply::pass);
    auto* put = dynamic_cast<api::Put*>(t.GetState()->GetMessage());
    ASSERT_NE(put, nullptr);
    EXPECT_EQ(put->GetParameter(), 0u);
    EXPECT_EQ(put->GetTransferSize(), 0x10000u);
    // A read moves its position only when the bytes are taken, so the two directions count at
    // different moments.
    EXPECT_EQ(t.GetPosition(), 0x10000) << "a Put moves the position when it is made";
    reply(t, Reply::pass);
    put = dynamic_cast<api::Put*>(t.GetState()->GetMessage());
    ASSERT_NE(put, nullptr);
    EXPECT_EQ(put->GetParameter(), 1u);
    // 70000 - 65536 leaves 4464 bytes for the second and last Put.
    EXPECT_EQ(put->GetTransferSize(), 70000u - 0x10000u);
    EXPECT_EQ(put->GetCommandData()[0], 'x');
    reply(t, Reply::pass);
    ASSERT_TRUE(t.IsDone());
    EXPECT_EQ(t.GetDone().GetResult(), 0);
}

TEST_F(UtpTransactions, WriteOfAMissingFileHasNoState) {
    Utp::WriteTransaction t(protocol, L"load", L"/no/such/file");
    EXPECT_EQ(t.GetTotal(), 0);
    // There is no Exec to send, so a caller has to test the state for null before using it.
    EXPECT_EQ(t.GetState(), nullptr);
}

TEST_F(UtpTransactions, TagsStrictlyIncrease) {
    Utp::CommandTransaction a(protocol, L"a");
    Utp::ReadTransaction b(protocol, L"b");
    // All kinds of transaction draw from one counter, and CurrentTag gives the tag handed out
    // last.
    EXPECT_EQ(b.GetTag(), a.GetTag() + 1);
    EXPECT_EQ(Utp::CurrentTag(), b.GetTag());
}

TEST_F(UtpTransactions, StateTexts) {
    Utp::CommandTransaction t(protocol, L"erase");
    // Only answered, without Next, so the start state is still current and its text includes the
    // reply.
    answer(t, Reply::busy, 4);
    EXPECT_EQ(t.GetState()->ToString(),
              L"   StartState - Exec(tag:" + std::to_wstring(t.GetTag()) +
                  L", lParam:00000000, cmd:erase) // BUSY(0x8002), TicksRemaining: 4");
    t.Next();
    answer(t, Reply::busy, 4);
    EXPECT_EQ(t.GetState()->ToString(), L"   BusyState - Poll(tag:" + std::to_wstring(t.GetTag()) +
                                            L", lParam:None(0)) busyCount:0 // BUSY(0x8002), "
                                            L"TicksRemaining: 4");
    EXPECT_EQ(Utp::StateName(3), L"GetDataState");
    EXPECT_EQ(Utp::StateName(9), L"UnknownState");
}

}  // namespace
