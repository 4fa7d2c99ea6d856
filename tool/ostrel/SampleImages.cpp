// Writes the images of the sample profile into a profiles folder, at build time, from the same
// builders the simulated chips read, so that no binary is committed and the sample profile
// updates the default world's chips:
// - OsUpdate/updater.sb: an image vector table image with device configuration data whose code
//   starts the updater;
// - OsUpdate/firmware.bin: a few MiB of sealed firmware, so that progress shows;
// - RomLoad/kernel.bin: a RAM kernel;
// - RomLoad/image.nb0: a flash image above 2 MiB, so that it takes two program blocks.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sim/usb/BootImageBuilder.h"
#include "sim/usb/ImageMarker.h"

namespace {

namespace fs = std::filesystem;
using testimages::ImageKind;

bool writeFile(const fs::path& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<BYTE> updaterImage() {
    return testimages::updaterLayout(
               testimages::DcdBuilder().write(0x020C4068, 0xFFFFFFFF).write(0x021B0000, 0x84180000).bytes())
        .bytes();
}

// Sealed, as the chip checks it before it boots it.
std::vector<BYTE> firmwareImage() { return testimages::firmwareImage(3 * 1024 * 1024, "Simulated chip firmware"); }

std::vector<BYTE> flashImage() {
    return testimages::markedComponent(ImageKind::firmware, 2 * 1024 * 1024 + 512 * 1024);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: ostrel_sample_images PROFILES-FOLDER\n", stderr);
        return 2;
    }
    const fs::path profile = fs::path(argv[1]) / "SimUpdate";
    struct Output {
        fs::path path;
        std::vector<BYTE> bytes;
    };
    const Output outputs[] = {
        {profile / "OsUpdate" / "updater.sb", updaterImage()},
        {profile / "OsUpdate" / "firmware.bin", firmwareImage()},
        {profile / "RomLoad" / "kernel.bin", testimages::ramKernelImage(64 * 1024)},
        {profile / "RomLoad" / "image.nb0", flashImage()},
    };
    for (const Output& output : outputs) {
        std::error_code error;
        fs::create_directories(output.path.parent_path(), error);
        if (!writeFile(output.path, output.bytes)) {
            std::fprintf(stderr, "ostrel_sample_images: cannot write %s\n", output.path.c_str());
            return 1;
        }
    }
    return 0;
}
