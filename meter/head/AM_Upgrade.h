#pragma once
// Loads a new firmware image into the measuring head. The image is the first "\windows\AMA*.bin";
// the three characters after "AMA" are its version (AMA124.bin is the head's "SA1.24"). After the
// head has answered VE, the measurement manager asks whether an upgrade is needed and, if so,
// starts it; from then on it hands every pass-through reply here until the upgrade ends. Each step
// sends one loader command as a pass-through under session 0 and waits for its reply.
//
// Main thread only. The waits between steps block the main thread, as the loader needs them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class AmManager;

class AM_Upgrade {
public:
    // The image covers head addresses 0xA000 to 0x3FFFF, 432 blocks of 512 bytes.
    static constexpr std::size_t imageSize = 0x36000;
    static constexpr std::size_t blockSize = 512;
    static constexpr std::uint32_t firstAddress = 0xA000;

    enum class Start {
        running,
        // The upgrade found nothing to do after all.
        notNeeded,
        // The image could not be opened (-4) or read whole (-5).
        loadFailed,
    };

    // The image file the upgrade takes, as found now.
    struct ImageFile {
        std::wstring name;
        std::uint64_t size = 0;
        // Characters 4 to 6 of the name as a decimal number.
        int version = 0;
    };
    // The first "\windows\AMA*.bin" that is a file, or null.
    static std::optional<ImageFile> findImage();

    void Init(AmManager& owner);
    // False when an upgrade is to run: always for a head in its loader ("DA"), otherwise when an
    // image of the right size and another version than `headVersion` is there. When none is to
    // run, prints why ("FU Not Started, -2" no file, -3 wrong size, -1 same version).
    bool notNeeded(bool downloadMode, int headVersion);
    // -2 no file, -3 wrong size, -1 same version, 1 another version; -1 and 1 keep the path.
    int findFirmware(int headVersion);
    // Loads the image and sends the first step.
    Start startProgram();
    // Every pass-through reply while the upgrade runs; "?ANALOG MODULE ERROR" for a pass-through
    // that failed.
    void onReply(const std::string& text);

    // The write command of one 512-byte block, without the "$": "WY", the block's little-endian
    // words high byte first, their 16-bit sum high byte first, "\n".
    static std::string blockText(const std::uint8_t* block);
    // "FA <a> <a>" in upper-case hexadecimal without leading zeros.
    static std::string addressCommand(std::uint32_t address);

private:
    // A constant step of the table: the command and the text its reply must contain.
    struct StepText {
        const char* command;
        const char* expectedReply;
    };

    static const StepText versionCheckStep;
    static const StepText switchToLoaderStep;
    static const StepText loaderCheckStep;
    static const StepText blankCheckStep;
    static const StepText firstAddressStep;
    static const StepText resetStep;

    struct Step {
        std::string command;
        std::string expectedReply;
        std::string reply;
        std::uint16_t attempts = 0;
        std::int32_t sent = 0;
    };

    // Progress through the image: the next block to build and the head address after it.
    struct BlockWriter {
        std::int32_t index = 0;
        std::uint32_t address = firstAddress;
        std::string text;
        bool done = false;
        // Blank blocks were passed over before the block just built.
        bool skipped = false;

        void reset() { *this = BlockWriter{}; }
        // Builds the next block that is not all 0xFF, or sets `done`.
        void next(const std::vector<std::uint8_t>& image);
        std::uint32_t blockAddress() const { return address - blockSize; }
    };

    enum State {
        versionCheck = 0,
        switchToLoader = 1,
        loaderCheck = 2,
        blankCheck = 3,
        erase = 4,
        firstAddressSet = 5,
        writeBlock = 6,
        reset = 7,
        finalCheck = 8,
        failed = 9,
        // The address of a block that follows blank ones.
        blockAddressSet = 10,
    };

    int loadImage();
    void take(const StepText& step, State state);
    void take(std::string command, std::string expectedReply, State state);
    void sendStep();
    bool matches() const;
    void advance();
    void writeNextBlock(bool pause);
    void sendBlock();
    void fail();
    void complete();
    void releaseImage();

    AmManager* m_owner = nullptr;
    std::int32_t m_state = versionCheck;
    std::wstring m_firmwarePath;
    std::vector<std::uint8_t> m_image;
    Step m_step;
    bool m_initialised = false;
    BlockWriter m_blocks;
    // What the last decision was taken on, and the version the image carries in its name.
    bool m_downloadMode = false;
    int m_headVersion = 0;
    int m_imageVersion = 0;
};
