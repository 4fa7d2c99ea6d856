#pragma once
// The ROM serial download protocol over a chip's bulk pipes: memory initialisation from a script
// or an image's device configuration data, boot image and firmware loads, the jump that starts
// the loaded image, memory reads, RAM-kernel commands and flash programming through a started
// kernel, and the driver reset. `KtRomDevice` holds one for its chip; everything runs on the
// calling operation's worker thread. Results: 1 success, 0 failure, unless stated.
//
// Chip type 7 chips start their images together: each joins a process-wide barrier when it is
// created and waits in `Jump` until every member on the bus is ready, for at most the barrier's
// bound, after which the members present start and a debug line names the missing ones. A member
// that left the bus is dropped from the group with a debug line; a quit message to the waiting
// thread ends the wait (995). A member that still waits after a second (one that failed before
// its jump never becomes ready) says so through the jump's notice, with the members it waits for
// and the bound.

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/WinTypes.h"
#include "tool/devices/DownloadParameters.h"
#include "tool/devices/KtRomPipes.h"
#include "tool/devices/KtRomProtocol.h"

class KtRomLoader {
public:
    // `path` is the device's path: barrier members are known by it.
    KtRomLoader(KtRomPipes& pipes, int chipType, std::wstring path);
    ~KtRomLoader();
    KtRomLoader(const KtRomLoader&) = delete;
    KtRomLoader& operator=(const KtRomLoader&) = delete;

    int InitMemoryDevice(const std::wstring& scriptPath);
    int DownloadImage(const std::wstring& imagePath);
    int DownloadFirmware(const DownloadParameters& parameters, std::span<const BYTE> data);
    // Said to whoever runs the jump while it waits for its group (see above).
    using Notice = std::function<void(const std::wstring& text)>;
    int Jump(const Notice& notice = {});
    // The last Jump failed because the chip answered that the image failed its check.
    bool StartRefused() const { return m_startRefused; }
    int ReadMemory(DWORD address, std::size_t length, BYTE* buffer);
    ktrom::KernelReply SendRklCommand(WORD command, DWORD a, DWORD b, DWORD c);
    // 0 with the text, length and code of a kernel's status (length 0 when the ROM itself
    // answered); -256 when the text cannot be read; the negated ack when the kernel keeps
    // refusing; wrongSecurityMode when the chip's ROM answered (no image was started on it) with
    // a word that is no security mode.
    int GetStatus(std::string& text, DWORD& length, DWORD& code);
    static constexpr int wrongSecurityMode = -257;
    // The first word of the chip's answer to the last status request (none when none came): its
    // ROM answers with its security mode, a RAM kernel with its status.
    std::optional<DWORD> LastStatusWord() const { return m_lastStatusWord; }
    // The first answer word that failed a step since the last call, which forgets it.
    std::optional<ktrom::WrongAnswer> TakeWrongAnswer() { return std::exchange(m_wrongAnswer, std::nullopt); }
    int ProgramFlash(std::istream& stream, DWORD address, WORD command, DWORD flags);
    // 0 success, 0xFFFF failure.
    int ResetDevice();

    // Endpoint 0's maximum packet size, read from the driver until it is known.
    DWORD MaxPacketSize();
    int ChipType() const { return m_chip.type; }
    DWORD SecurityMode() const { return m_securityMode; }
    DWORD InitDoneAddress() const { return m_initDoneAddress; }
    DWORD JumpAddress() const { return m_jumpAddress; }

    // How long a barrier member waits for the others (the command time-out by default).
    static void SetBarrierTimeout(DWORD milliseconds);

    // Status texts longer than this are cut; announced lengths above statusLimit fail.
    static constexpr std::size_t statusTextMax = 127;
    static constexpr DWORD statusLimit = 64 * 1024;

private:
    bool WriteMemory(DWORD address, DWORD value, DWORD format);
    bool WriteFileCommand(DWORD address, DWORD count, BYTE fileType);
    bool Transfer(const BYTE* data, std::size_t size);
    bool SendCommand(const ktrom::CommandBytes& command);
    bool ReadWord(DWORD& word);
    bool ReadReply(ktrom::KernelReply& reply);
    void NoteStatusWord(const ktrom::KernelReply& reply);
    // Passes `ok` on; a failure notes `cause` and, unless one is kept, the wrong answer.
    bool CheckAnswer(bool ok, DWORD cause, const ktrom::WrongAnswer& answer);
    bool SendBlock(DWORD address, const std::vector<BYTE>& block, BYTE fileType);
    bool WriteEntries(const std::vector<ktrom::Command>& writes);
    bool MarkInitDone();
    int LoadIvtImage(std::span<const BYTE> file, DownloadParameters& load);
    int LoadFlashHeaderImage(std::span<const BYTE> file, DownloadParameters& load);
    // False when the thread was told to quit while it waited. Once it has waited a while, says
    // which members it waits for.
    bool WaitForBarrier(const Notice& notice);

    KtRomPipes& m_pipes;
    const ktrom::Chip& m_chip;
    std::wstring m_path;
    DWORD m_maxPacketSize = 0;
    DWORD m_securityMode = 0xFFFFFFFF;
    DWORD m_jumpAddress = 0;
    DWORD m_headerAddress = 0;
    bool m_hasFlashHeader = false;
    bool m_startRefused = false;
    DWORD m_initDoneAddress = 0;
    std::optional<DWORD> m_lastStatusWord;
    std::optional<ktrom::WrongAnswer> m_wrongAnswer;
    // A jump succeeded: the chip may run what it started (a RAM kernel answers for its ROM).
    bool m_started = false;
};
