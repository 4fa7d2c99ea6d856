// EEPROM words, key presses, the key word and the display picture, through the real ports.

#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "board/Bsp.h"
#include "meter/hostlink/PictureRuns.h"
#include "meter/hostlink/ScreenCapture.h"
#include "meter/hostlink/tests/HostCommandRig.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Kernel.h"
#include "platform/user/Messages.h"
#include "platform/user/Screen.h"
#include "platform/user/Windows.h"

namespace {

using namespace std::chrono_literals;
constexpr std::uint32_t usb = PcPort::usb;
constexpr std::uint32_t rs232 = PcPort::rs232;

// Reads the board directly, not through "$RK", so a write is checked without trusting the
// command's own read. A word address is doubled to reach its bytes: word 0x11 is byte 0x22 (low)
// and byte 0x23 (high).
WORD eepromWord(std::uint32_t address) {
    BYTE low = 0;
    BYTE high = 0;
    BSP_ReadEEByte(address * 2, &low);
    BSP_ReadEEByte(address * 2 + 1, &high);
    return static_cast<WORD>(high << 8 | low);
}

// The last number of "$WK" is the sum of all numbers before it, in hex: 10 + 2 + 1 + ABCD = ABE0.
// Each test line that expects "*" or a range error has to carry the right sum, or the answer would
// be about the checksum instead.
TEST(MemoryCommands, WordsAreReadAndWrittenLowByteFirstInsideTheEeprom) {
    HostCommandRig rig;
    EXPECT_EQ(rig.ask(usb, "$WK 10 2 1 ABCD ABE0"), "*");
    EXPECT_EQ(eepromWord(0x10), 0x0001);
    EXPECT_EQ(eepromWord(0x11), 0xABCD);
    BYTE low = 0;
    // One raw byte pins the byte order. eepromWord alone would not show whether CD or AB lies at
    // the lower address.
    BSP_ReadEEByte(0x22, &low);
    EXPECT_EQ(low, 0xCD);
    EXPECT_EQ(rig.ask(rs232, "$RK 10 2"), "*0010 2 0001 ABCD");
    EXPECT_EQ(rig.ask(rs232, "$RK 12 1"), "*0012 1 FFFF") << "a blank cell";
}

// The EEPROM holds 0x400 words here, so address plus count may reach 0x400 but not pass it: 3FF +
// 1 fits, 3FF + 2 does not.
TEST(MemoryCommands, TheLastWordIsInsideAndOneMoreIsRefusedBeforeAnythingIsWritten) {
    HostCommandRig rig;
    EXPECT_EQ(rig.ask(usb, "$WK 3FF 1 1234 1634"), "*");
    EXPECT_EQ(rig.ask(usb, "$RK 3FF 1"), "*03FF 1 1234");
    EXPECT_EQ(rig.ask(usb, "$RK 3FF 2"), "?PARAM ERROR");
    EXPECT_EQ(rig.ask(usb, "$RK 400 1"), "?PARAM ERROR");
    // The end is 0xFFFF + 8 = 0x10007. Kept in 16 bits it would wrap to 7 and look like a valid
    // range.
    EXPECT_EQ(rig.ask(usb, "$RK FFFF 8"), "?PARAM ERROR");
    EXPECT_EQ(rig.ask(usb, "$WK 3FE 2 5 6 40B"), "*");
    // The sum is right (3FF + 2 + 7 + 8 = 410), so only the range can be refused. Word 0x3FF must
    // still hold the 6 from the line before; a 7 would mean that the part that fits had been
    // written first.
    EXPECT_EQ(rig.ask(usb, "$WK 3FF 2 7 8 410"), "?PARAM ERROR");
    EXPECT_EQ(eepromWord(0x3FF), 6);
}

TEST(MemoryCommands, AStuckCellIsAVerifyErrorAfterEveryWordWasWritten) {
    HostCommandRig rig;
    rig.board().setEepromCellStuck(0x21, true);  // high byte of word 0x10
    // The stuck byte reads back as FF, so word 0x10 becomes FF34 instead of 1234. The second word
    // is stored all the same, which shows that the check comes after the whole write and does not
    // stop it at the first bad word.
    EXPECT_EQ(rig.ask(usb, "$WK 10 2 1234 5678 68BE"), "?VERIFY ERROR");
    EXPECT_EQ(eepromWord(0x11), 0x5678);
    EXPECT_EQ(eepromWord(0x10), 0xFF34);
    // The right sum is 15. The cell is still stuck, yet the answer is about the checksum, so that
    // is judged before any verify result.
    EXPECT_EQ(rig.ask(usb, "$WK 10 2 1 2 16"), "?CHECKSUM ERROR");
}

TEST(MemoryCommands, KeyWordBitsNineDownToZero) {
    HostCommandRig rig;
    // The leftmost digit is bit 9 and the rightmost bit 0, so 0x201 gives a 1 at both ends. In
    // 0xC02 bits 11 and 10 are set too, but they lie outside the ten digits and must not show;
    // only bit 1 does.
    const std::pair<DWORD, const char*> cases[] = {{0x000, "* 0 0 0 0 0 0 0 0 0 0"},
                                                   {0x201, "* 1 0 0 0 0 0 0 0 0 1"},
                                                   {0x0F0, "* 0 0 1 1 1 1 0 0 0 0"},
                                                   {0xC02, "* 0 0 0 0 0 0 0 0 1 0"}};
    for (const auto& [keys, answer] : cases) {
        rig.board().setKeys(keys);
        EXPECT_EQ(rig.ask(rs232, "$KP"), answer) << keys;
    }
}

// A window on a thread of its own, as the display has, that records the keys it is sent.
class KeyWindowThread {
public:
    KeyWindowThread() {
        m_thread = std::thread([this] { run(); });
        std::unique_lock lock(m_mutex);
        // The id is published only after the window exists, so once the constructor returns there
        // is a window to receive keys and a thread id the destructor can post to. The predicate
        // also covers the case where the thread was ready before this wait began.
        m_ready.wait(lock, [this] { return m_threadId != 0; });
    }
    ~KeyWindowThread() {
        // WM_QUIT makes GetMessageW return 0, which ends the loop in run, and the window is then
        // destroyed by the thread that created it, as Windows requires. The join has to finish
        // before the members go, since the thread uses them.
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }
    // Returns a copy made under the lock, because the window's thread may be appending while the
    // test compares.
    std::vector<std::pair<UINT, WPARAM>> keys() {
        std::lock_guard lock(m_mutex);
        return m_keys;
    }

private:
    static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            // CreateWindowExW passed the object as its last argument, and WM_CREATE is the first
            // chance used here to store it with the window. Key messages arrive later and find the
            // object through this slot.
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        } else if (message == WM_KEYDOWN || message == WM_KEYUP) {
            auto* self =
                reinterpret_cast<KeyWindowThread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            std::lock_guard lock(self->m_mutex);
            self->m_keys.emplace_back(message, wParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void run() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &KeyWindowThread::windowProc;
        windowClass.lpszClassName = L"hostKeys";
        RegisterClassW(&windowClass);
        HWND window = CreateWindowExW(WS_EX_TOPMOST, L"hostKeys", L"keys", WS_POPUP | WS_VISIBLE, 0,
                                      0, 320, 240, nullptr, nullptr, nullptr, this);
        {
            std::lock_guard lock(m_mutex);
            m_threadId = GetCurrentThreadId();
        }
        m_ready.notify_all();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            DispatchMessageW(&message);
        }
        DestroyWindow(window);
        UnregisterClassW(L"hostKeys", nullptr);
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    DWORD m_threadId = 0;
    std::vector<std::pair<UINT, WPARAM>> m_keys;
    std::thread m_thread;
};

TEST(MemoryCommands, KeysArePressedAndReleasedOnTheDisplaysThreadInTheHostsNumbering) {
    HostCommandRig rig;
    KeyWindowThread display;
    // Indexed by the number given to "$SK": 0 is F5, 4 is the right arrow, 9 is F4. The order is
    // the host's own and does not follow the virtual key codes.
    const WORD expected[] = {VK_F5,   VK_F8, VK_F9,   VK_F10,    VK_RIGHT,
                             VK_LEFT, VK_UP, VK_DOWN, VK_RETURN, VK_F4};
    std::vector<std::pair<UINT, WPARAM>> pressed;
    for (int key = 0; key < 10; ++key) {
        // Even keys go through RS232 and odd ones through USB, so the recorded order also shows
        // that both ports feed the same window.
        EXPECT_EQ(rig.ask(key % 2 ? usb : rs232, "$SK " + std::to_string(key)), "*");
        pressed.emplace_back(WM_KEYDOWN, expected[key]);
        pressed.emplace_back(WM_KEYUP, expected[key]);
    }
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The "*" may reach the host before the window's thread has recorded the key, so the test
    // polls for all 20 messages. After the deadline the comparison below fails and prints what did
    // arrive.
    while (display.keys().size() < pressed.size() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(display.keys(), pressed);
    EXPECT_EQ(rig.ask(usb, "$SK 12"), "?PARAM ERROR");
}

// The host's side of "DI": the sizes, every slice, then the freeing.
class PictureCommands : public testing::Test {
protected:
    // The screen is one object shared by the whole process, so it is blanked both before and after
    // each test; the all-black case depends on that.
    void SetUp() override { platform::user::Screen::instance().clear(); }
    void TearDown() override { platform::user::Screen::instance().clear(); }

    struct Sizes {
        int size = 0;
        int compressed = 0;
        int header = 0;
        int slice = 0;
    };
    // If the reply does not parse, the unread fields stay 0. With a compressed size of 0 allSlices
    // then asks for no slice at all.
    static Sizes sizesOf(const std::string& reply) {
        Sizes sizes;
        EXPECT_EQ(std::sscanf(reply.c_str(), "* %d %d %d %d", &sizes.size, &sizes.compressed,
                              &sizes.header, &sizes.slice),
                  4)
            << reply;
        return sizes;
    }
    // Slice k's 500 data bytes, checking the reply's frame: "*", the data, LF (the module adds its
    // line end).
    std::string slice(HostCommandRig& rig, std::uint32_t port, int k) {
        const std::string reply = rig.ask(port, "$DI " + std::to_string(k));
        EXPECT_EQ(reply.size(), 502u);
        EXPECT_EQ(reply.substr(0, 1), "*");
        EXPECT_EQ(reply.substr(501), "\n");
        return reply.size() > 501 ? reply.substr(1, 500) : std::string();
    }
    std::string allSlices(HostCommandRig& rig, std::uint32_t port, const Sizes& sizes) {
        std::string joined;
        // Slices count from 1, since 0 asks for the sizes. The division rounds up: 1266 bytes give
        // (1266 + 499) / 500 = 3 slices, and the joined text is longer than the data by the
        // padding of the last one.
        for (int k = 1; k <= (sizes.compressed + 499) / 500; ++k)
            joined += slice(rig, port, k);
        return joined;
    }
};

TEST_F(PictureCommands, AnAllBlackScreenIsTheRunsOf255AndAPaddedLastSlice) {
    HostCommandRig rig;
    const Sizes sizes = sizesOf(rig.ask(usb, "$DI 0"));
    // 54 header bytes and 320 * 240 pixels of 3 bytes: 54 + 230400 = 230454.
    EXPECT_EQ(sizes.size, 230454);
    // A run is a count byte and three colour bytes, and a count ends at 255. The 76800 black
    // pixels make 301 full runs (76755 pixels), one of 44 and one of 1, as the last pixel always
    // stands alone: 303 runs, 1266 bytes.
    EXPECT_EQ(sizes.compressed, 54 + 303 * 4);
    EXPECT_EQ(sizes.header, 54);
    EXPECT_EQ(sizes.slice, 500);
    const std::string joined = allSlices(rig, usb, sizes);
    ASSERT_EQ(joined.size(), 1500u);
    EXPECT_EQ(joined.substr(0, 2), "BM");
    for (int run = 0; run < 301; ++run) {
        // The explicit length keeps the zero bytes, where a plain literal would end at the first
        // of them.
        ASSERT_EQ(joined.substr(54 + run * 4, 4), std::string("\xFF\0\0\0", 4)) << run;
    }
    EXPECT_EQ(joined.substr(54 + 301 * 4, 8), std::string("\x2C\0\0\0\x01\0\0\0", 8));
    EXPECT_EQ(joined.substr(sizes.compressed), std::string(1500 - sizes.compressed, '\0'))
        << "the last slice repeats the final byte";
    EXPECT_EQ(rig.ask(usb, "$DI 4"), "?PARAM ERROR");
    EXPECT_EQ(rig.ask(usb, "$DI 99999999999"), "?PARAM ERROR") << "saturated at the 32-bit limit";
    // "-1" frees the picture, after which slice 1 has nothing to read from. Freeing again gives
    // the same answer as the first time.
    EXPECT_EQ(rig.ask(usb, "$DI -1"), "* 0 0 0 500");
    EXPECT_EQ(rig.ask(usb, "$DI 1"), "?VERIFY ERROR");
    EXPECT_EQ(rig.ask(usb, "$DI -1"), "* 0 0 0 500");
    EXPECT_EQ(rig.ask(usb, "$DI -5"), "?PARAM ERROR");
    EXPECT_EQ(rig.ask(usb, "$DI -99999999999"), "?PARAM ERROR");
}

TEST_F(PictureCommands, APatternedScreenDecodesToExactlyItsPixelsOnEitherPort) {
    HDC screen = GetDC(nullptr);
    for (int y = 0; y < 240; y += 3) {
        HBRUSH brush = CreateSolidBrush(RGB(y, 255 - y, (y * 7) % 256));
        // RECT's bottom is exclusive, so each band fills two rows and leaves the third black. The
        // left edge moves with y % 40, so runs of many lengths occur, some of them crossing from
        // one row to the next.
        RECT band{y % 40, y, 320, y + 2};
        FillRect(screen, &band, brush);
        DeleteObject(brush);
    }
    SetPixel(screen, 319, 0, RGB(9, 8, 7));  // the picture's last pixel, a run of its own
    ReleaseDC(nullptr, screen);
    const std::vector<std::uint32_t> shown = platform::user::Screen::instance().pixels();
    for (std::uint32_t port : {usb, rs232}) {
        SCOPED_TRACE(port);
        HostCommandRig rig;
        const Sizes sizes = sizesOf(rig.ask(port, "$DI 0"));
        const std::string joined = allSlices(rig, port, sizes);
        ASSERT_GE(joined.size(), static_cast<std::size_t>(sizes.compressed));
        const auto file =
            PictureRuns::expand(reinterpret_cast<const std::uint8_t*>(joined.data()),
                                static_cast<std::size_t>(sizes.compressed), 54, 230454);
        ASSERT_TRUE(file);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::size_t x = i % 320;
            const std::size_t y = i / 320;
            // Rows are stored bottom up and each pixel as blue, green, red. Screen pixel (319, 0)
            // is therefore the last one: 54 + (239 * 320 + 319) * 3 = 230451, the final three
            // bytes of the file.
            const std::size_t at = 54 + ((239 - y) * 320 + x) * 3;
            ASSERT_EQ(RGB((*file)[at + 2], (*file)[at + 1], (*file)[at]), shown[i])
                << x << "," << y;
        }
        EXPECT_EQ(rig.ask(port, "$DI " + std::to_string((sizes.compressed + 499) / 500 + 1)),
                  "?PARAM ERROR");
        EXPECT_EQ(rig.ask(port, "$DI -1"), "* 0 0 0 500");
    }
}

TEST_F(PictureCommands, AFailedCaptureIsAnErrorForTheSizesAndEverySlice) {
    HostCommandRig rig;
    auto previous =
        ScreenCapture::setGrabber([](std::vector<std::uint8_t>&) { throw std::bad_alloc(); });
    EXPECT_EQ(rig.ask(usb, "$DI 0"), "? Error Capturing");
    // The grabber is restored before the slices are asked for, so their errors come from the
    // remembered failure and not from a new capture. Only another "$DI 0" tries again.
    ScreenCapture::setGrabber(previous);
    EXPECT_EQ(rig.ask(usb, "$DI 1"), "? Error Capturing");
    EXPECT_EQ(rig.ask(rs232, "$DI 7"), "? Error Capturing");
    EXPECT_EQ(rig.ask(usb, "$DI 0").substr(0, 8), "* 230454") << "the next capture works again";
}

}  // namespace
