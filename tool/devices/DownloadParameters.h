#pragma once
// Where and how a ROM download puts a firmware component: built by the ROM update and UTP update
// operations from a command of their command list, handed to the ROM devices.

#include "platform/kernel/WinTypes.h"

struct DownloadParameters {
    // Where the first byte of the data goes.
    DWORD address = 0;
    // Sent in every write-file command of the download.
    BYTE fileType = 0;
    // 0xAA marks the image that a later jump starts.
    DWORD jumpSection = 0;
    // The data begins with its own header.
    bool hasFlashHeader = false;
    // Distance from the address to the start of the code.
    DWORD codeOffset = 0;
};
