#pragma once
// The ROM serial download protocol carried in HID reports: 16-byte commands in output report 1,
// data in output report 2, one answer word or a run of data per input report. Loads boot images
// and firmware components, initialises memory from scripts or an image's DCD, and starts the
// loaded image. `KtHidDevice` holds one for its chip; every operation opens the device at its
// start and closes it at its end, on the calling operation's worker thread. Results: 1 success,
// 0 failure.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/kernel/WinTypes.h"
#include "tool/devices/BootImage.h"
#include "tool/devices/DownloadParameters.h"
#include "tool/devices/KtHidReports.h"
#include "tool/devices/KtRomProtocol.h"

class KtHidLoader {
public:
    // Where the event-log texts go (the device posts them to the main window).
    using LogSink = std::function<void(const std::wstring& text)>;

    // The shortest reports that can carry a command (with the id byte) and an answer word.
    static constexpr std::size_t minimumOutputLength = 17;
    static constexpr std::size_t minimumInputLength = 5;
    // The most DCD bytes chip types 2 to 4 take, and the most entries a script may hold.
    static constexpr std::size_t dcdLimit = 1768;
    static constexpr std::size_t scriptEntryLimit = 341;
    static constexpr std::size_t chunkEntries = 85;
    static constexpr DWORD dcdAddress = 0x00910000;

    KtHidLoader(KtHidReports& reports, int chipType, LogSink log);

    int DownloadImage(const std::wstring& imagePath);
    int DownloadFirmware(const DownloadParameters& parameters, std::span<const BYTE> data);
    int InitMemoryDevice(const std::wstring& scriptPath);
    int Jump();

    int ChipType() const { return m_chipType; }
    DWORD JumpAddress() const { return m_jumpAddress; }

private:
    // Opens for one operation and closes at its end.
    class Session;

    bool Open();
    void Close();
    bool SendCommand(const ktrom::Command& command);
    bool SendData(const BYTE* data, std::size_t size);
    bool ReadAnswer();
    bool ReadSecurityMode();
    bool ReadStatus(DWORD expected);
    bool WriteFileData(DWORD address, std::span<const BYTE> data);
    bool ReadMemory(DWORD address, std::size_t count, BYTE* destination);
    bool DcdWriteBytes(std::span<const BYTE> block);
    bool DcdWriteEntries(const std::vector<BootImage::Entry>& entries);
    bool JumpCommand(DWORD address);
    bool PrepareJump(DWORD address);
    int LoadImage(std::vector<BYTE>& file);
    bool InitialiseFromDcd(const BootImage& image, const BootImage::Ivt& ivt);
    void Log(const std::wstring& text) const;
    static void Print(const char* text);

    KtHidReports& m_reports;
    const int m_chipType;
    LogSink m_log;
    bool m_open = false;
    std::vector<BYTE> m_input;
    std::vector<BYTE> m_output;
    DWORD m_jumpAddress = 0;
};
