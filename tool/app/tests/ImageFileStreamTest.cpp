// An image file read as a stream in blocks: what the flash programming reads of it, seeks
// included, is the file's bytes.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/files/FileSystem.h"
#include "platform/kernel/Utf8.h"
#include "testsupport/TempDir.h"
#include "tool/app/ImageFileStream.h"

namespace {

TEST(ImageFileStream, ReadsTheFileAcrossItsBlocksAndSeeksAsTheProgrammingDoes) {
    platform::files::installFileLayer();
    testsupport::TempDir dir;
    // Blocks of 64 KiB: a length that ends inside the third.
    std::string bytes(2 * 64 * 1024 + 777, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 7);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the image opens it.
    std::ofstream(dir.path() / "image.nb0", std::ios::binary) << bytes;
    ImageFileStream image(platform::kernel::fromUtf8((dir.path() / "image.nb0").string()));
    ASSERT_EQ(image.GetOpenError(), 0u);
    EXPECT_EQ(image.GetLength(), bytes.size());

    image.seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<std::size_t>(image.tellg()), bytes.size());
    // Back to the start, since the reads below continue from wherever the last seek left the
    // position.
    image.seekg(0, std::ios::beg);
    std::string read;
    // Pieces that straddle the blocks.
    for (const std::size_t piece : {std::size_t{1000}, std::size_t{70000}, std::size_t{64000}}) {
        std::string part(piece, '\0');
        image.read(part.data(), static_cast<std::streamsize>(part.size()));
        // The pieces ask for 135000 bytes of a 131849-byte file, so the third read comes up short:
        // gcount() keeps its 60849 bytes and drops the zero padding.
        read += part.substr(0, static_cast<std::size_t>(image.gcount()));
    }
    EXPECT_TRUE(read == bytes.substr(0, read.size()));
    std::string rest(bytes.size(), '\0');
    // The short read has already set eofbit and failbit, so this one extracts nothing and gcount()
    // is 0.
    image.read(rest.data(), static_cast<std::streamsize>(rest.size()));
    read += rest.substr(0, static_cast<std::size_t>(image.gcount()));
    EXPECT_TRUE(read == bytes) << read.size() << " bytes of " << bytes.size();
    EXPECT_TRUE(image.eof());

    // With failbit still set, seekg would not move the position.
    image.clear();
    // Six bytes come from before the 65536 boundary and fourteen from after it.
    image.seekg(65530, std::ios::beg);
    std::string around(20, '\0');
    image.read(around.data(), 20);
    EXPECT_TRUE(around == bytes.substr(65530, 20));
}

TEST(ImageFileStream, AFileThatIsNotThereFailsWithTheOpensError) {
    platform::files::installFileLayer();
    ImageFileStream image(L"/no/such/folder/image.nb0");
    // The folder itself is missing, hence Win32's path-not-found (3), not file-not-found (2).
    EXPECT_EQ(image.GetOpenError(), 3u);
    EXPECT_TRUE(image.fail());
}

}  // namespace
