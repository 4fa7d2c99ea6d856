#pragma once
// A program folder of its own for each test, holding a copy of the fixture profiles with
// generated firmware images, and settings in memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/desktop/AppSettings.h"
#include "platform/desktop/MemoryAppSettings.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Utf8.h"
#include "testsupport/TempDir.h"
#include "sim/usb/FirmwareImageBuilder.h"

class ProfileFixture : public testing::Test {
protected:
    ProfileFixture() {
        std::filesystem::copy(std::filesystem::path(TOOL_APP_FIXTURES) / "Profiles",
                              m_dir.path() / "Profiles", std::filesystem::copy_options::recursive);
        using testimages::FirmwareImageBuilder;
        writeImage("SimUpdate/OsUpdate/updater.sb",
                   FirmwareImageBuilder::family8200("JORV", 1, 0, 0, 0x10).bytes());
        writeImage("SimUpdate/OsUpdate/firmware.bin", FirmwareImageBuilder(4096).bytes());
        writeImage("Drives/System/updater.sb",
                   FirmwareImageBuilder::family8200("JORV", 1, 0, 0, 0x10).bytes());
        writeImage("Drives/System/firmware.sb",
                   FirmwareImageBuilder::family8200("JORV", 3, 2, 1, 0x20).bytes());
        writeImage("Drives/System/data.bin", FirmwareImageBuilder(1024).bytes());
    }

    void writeImage(const std::string& relative, const std::vector<BYTE>& bytes) {
        std::ofstream(profiles() / relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path profiles() const { return m_dir.path() / "Profiles"; }
    // The profiles root as the tool spells it.
    std::wstring root() const {
        return platform::kernel::fromUtf8(m_dir.path().string()) + L"/Profiles\\";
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
