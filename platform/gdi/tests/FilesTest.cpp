// The files this layer reads and writes: PNG pictures and the font files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/FontFile.h"
#include "platform/gdi/FontLibrary.h"
#include "platform/gdi/PngFile.h"
#include "testsupport/TempDir.h"

namespace {

using platform::gdi::FontLibrary;

std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(PngFile, ASaveReplacesThePictureWholeAndLeavesNothingElse) {
    testsupport::TempDir dir;
    const auto path = (dir.path() / "screen.png").string();
    ASSERT_TRUE(platform::gdi::savePng(path, 2, 1, {0x0000FF, 0x00FF00}));
    ASSERT_TRUE(platform::gdi::savePng(path, 1, 1, {0xFF0000}));
    auto image = platform::gdi::loadPng(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, std::vector<std::uint32_t>{0xFF0000});
    EXPECT_EQ(entries(dir.path()), 1u);
    // A save that fails keeps the previous picture.
    std::string error;
    EXPECT_FALSE(platform::gdi::savePng(path, 2, 2, {0}, &error));
    EXPECT_EQ(platform::gdi::loadPng(path)->pixels, std::vector<std::uint32_t>{0xFF0000});
    EXPECT_EQ(entries(dir.path()), 1u);
}

// Pictures saved one after another by one thread, whose encoder reuses its working memory: each
// reads back exactly as it was, whatever its size and whatever came before it.
TEST(PngFile, PicturesSavedOneAfterAnotherReadBackExactly) {
    testsupport::TempDir dir;
    const auto path = (dir.path() / "screen.png").string();
    // Pixels that hardly compress, so that every buffer of the encoder is filled.
    const auto noise = [](int width, int height, std::uint32_t seed) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
        for (auto& pixel : pixels) pixel = (seed = seed * 1664525u + 1013904223u) >> 8;
        return pixels;
    };
    const struct {
        int width;
        int height;
        std::vector<std::uint32_t> pixels;
    } pictures[] = {
        {320, 240, noise(320, 240, 1)},
        {3, 2, noise(3, 2, 2)},
        {320, 240, std::vector<std::uint32_t>(320 * 240, 0xFFFFFF)},
        {640, 480, noise(640, 480, 3)},
        {320, 240, noise(320, 240, 4)},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(std::to_string(picture.width) + "x" + std::to_string(picture.height));
        ASSERT_TRUE(platform::gdi::savePng(path, picture.width, picture.height, picture.pixels));
        const auto image = platform::gdi::loadPng(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, picture.width);
        EXPECT_EQ(image->height, picture.height);
        EXPECT_EQ(image->pixels, picture.pixels);
    }
}

TEST(PngFile, ATargetIsCheckedWithoutLeavingAFile) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    const struct {
        std::filesystem::path path;
        const char* reason;  // null when a picture can be saved there
    } cases[] = {
        {dir.path() / "screen.png", nullptr},
        {dir.path() / "folder", "Is a directory"},
        {dir.path() / "missing" / "screen.png", "No such file or directory"},
        {"", "an empty file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(platform::gdi::checkPngTarget(c.path.string(), &error), c.reason == nullptr);
        EXPECT_EQ(error, c.reason ? c.reason : "");
    }
    EXPECT_EQ(entries(dir.path()), 1u);
}

// A font file is mapped whole, read-only, and stays readable as long as its owner lives, moves
// included; a path that holds no bytes gives an empty file.
TEST(FontFile, MapsTheWholeFileAndNothingForWhatHoldsNoBytes) {
    testsupport::TempDir dir;
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31);
    std::ofstream(dir.path() / "face.ttf", std::ios::binary) << bytes;
    std::ofstream(dir.path() / "empty.ttf", std::ios::binary);
    platform::gdi::FontFile file((dir.path() / "face.ttf").string());
    platform::gdi::FontFile moved(std::move(file));
    EXPECT_TRUE(file.empty());
    ASSERT_EQ(moved.size(), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(moved.data()), moved.size()), bytes);
    for (const auto& nothing : {dir.path() / "missing.ttf", dir.path() / "empty.ttf", dir.path()}) {
        SCOPED_TRACE(nothing);
        EXPECT_TRUE(platform::gdi::FontFile(nothing.string()).empty());
    }
}

TEST(FontLibrary, FindsFontsInItsFolderAndElseByFamily) {
    const std::string folder = FontLibrary::packageFolder;
    const std::string regular =
        FontLibrary::locate("Liberation Sans", false, "x.ttf", "/nonexistent/");
    const std::string bold = FontLibrary::locate("Liberation Sans", true, "x.ttf", "/nonexistent/");
    EXPECT_NE(regular.find("LiberationSans-Regular"), std::string::npos) << regular;
    EXPECT_NE(bold.find("LiberationSans-Bold"), std::string::npos) << bold;
    // The file in the folder is taken whatever fontconfig knows of the family.
    EXPECT_EQ(FontLibrary::locate("No Such Family", false, "LiberationSans-Regular.ttf", folder),
              folder + "LiberationSans-Regular.ttf");
    EXPECT_EQ(
        FontLibrary::locate("No Such Family", false, "LiberationSans-Regular.ttf", "/nonexistent/"),
        "");
    std::string error;
    EXPECT_TRUE(FontLibrary::instance().checkDefaultFaces(error)) << error;
}

}  // namespace
