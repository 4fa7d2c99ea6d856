// veltrix-screen-text: prints the texts a screen picture of the meter shows, a line each
// ("x y font colour text", see ScreenReader::describe).
//
//     veltrix-screen-text FILE.png...   each picture's texts, the pictures one after the other
//     veltrix-screen-text -             reads picture paths from standard input, a line each, and
//                                       answers each with its texts and an empty line
//
// The second form serves the chaos runs: the glyph shapes are built once for all their pictures.
// A picture that cannot be read gives the line "! cannot read FILE".

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/gdi/PngFile.h"
#include "testsupport/screentext/ScreenReader.h"

namespace {

bool printTexts(const screentext::ScreenReader& reader, const std::string& path) {
    const auto image = platform::gdi::loadPng(path);
    if (!image) {
        std::cout << "! cannot read " << path << '\n';
        return false;
    }
    for (const auto& text : reader.read(*image))
        std::cout << reader.describe(text) << '\n';
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: veltrix-screen-text FILE.png... | -\n";
        return 2;
    }
    const screentext::ScreenReader reader;
    if (std::string(argv[1]) == "-") {
        for (std::string path; std::getline(std::cin, path);) {
            printTexts(reader, path);
            std::cout << std::endl;
        }
        return 0;
    }
    bool allRead = true;
    for (int i = 1; i < argc; ++i)
        allRead = printTexts(reader, argv[i]) && allRead;
    return allRead ? 0 : 1;
}
