#pragma once
// A program folder of its own for each test, holding a copy of the fixture profiles with
// generated firmware images, and settings in memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/AppSettings.h"
#include "platform/desktop/MemoryAppSettings.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Utf8.h"
#include "testsupport/TempDir.h"
#include "sim/usb/BootImageBuilder.h"
#include "sim/usb/FirmwareImageBuilder.h"

namespace profiletest {

inline void writeBytes(const std::filesystem::path& file, const std::vector<BYTE>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the fixture profiles into `profiles` (a program folder's "Profiles") with every file
// their lists name, built here, so that a profile meant to be sound is.
inline void copyFixtureProfiles(const std::filesystem::path& profiles) {
    std::filesystem::copy(std::filesystem::path(TOOL_APP_FIXTURES) / "Profiles", profiles,
                          std::filesystem::copy_options::recursive);
    using testimages::FirmwareImageBuilder;
    const std::vector<BYTE> updater = FirmwareImageBuilder::family8200("JORV", 1, 0, 0, 0x10).bytes();
    for (const char* folder : {"SimUpdate/OsUpdate", "Mixed/OsUpdate", "Unsafe/OsUpdate"}) {
        writeBytes(profiles / folder / "updater.sb", updater);
        writeBytes(profiles / folder / "firmware.bin", testimages::firmwareImage(4096));
    }
    const std::string_view memory = "<MEMINIT/>\n";
    for (const char* folder : {"SimUpdate/RomLoad", "NoListName/Second"}) {
        writeBytes(profiles / folder / "meminit.xml", {memory.begin(), memory.end()});
        writeBytes(profiles / folder / "kernel.bin", testimages::ramKernelImage());
        writeBytes(profiles / folder / "image.nb0", testimages::markedComponent(testimages::ImageKind::firmware, 4096));
    }
    writeBytes(profiles / "Drives/System/updater.sb", updater);
    writeBytes(profiles / "Drives/System/firmware.sb", FirmwareImageBuilder::family8200("JORV", 3, 2, 1, 0x20).bytes());
    writeBytes(profiles / "Drives/System/data.bin", FirmwareImageBuilder(1024).bytes());
}

}  // namespace profiletest

class ProfileFixture : public testing::Test {
protected:
    ProfileFixture() { profiletest::copyFixtureProfiles(profiles()); }

    std::filesystem::path profiles() const { return m_dir.path() / "Profiles"; }
    // The profiles root as the tool spells it.
    std::wstring root() const {
        return platform::kernel::fromUtf8(m_dir.path().string()) + L"/Profiles\\";
    }
    // A path below the profiles folder as the tool's texts show it: the machine's own.
    std::wstring shown(const std::string& relative) const {
        return platform::kernel::fromUtf8((profiles() / relative).string());
    }

    std::string fileText(const std::string& relative) const {
        std::ifstream in(profiles() / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::TempDir m_dir;
    platform::files::ProgramFolderScope m_programFolder{m_dir.path()};
    platform::desktop::AppSettingsScope m_settings{
        std::make_unique<platform::desktop::MemoryAppSettings>()};
};
