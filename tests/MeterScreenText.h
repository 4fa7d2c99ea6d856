#pragma once
// The texts a snapshot of the meter's screen shows, read with the chaos runs' screen reader, for
// the end-to-end tests that look for words and figures rather than for whole pictures. Screens are
// waited for by what they show, never by a fixed pause.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/PngFile.h"
#include "tests/HeadlessMeter.h"
#include "testsupport/screentext/ScreenReader.h"

namespace programtest {

inline const screentext::ScreenReader& screenReader() {
    static const screentext::ScreenReader instance;
    return instance;
}

inline std::vector<std::wstring> textsOf(const platform::gdi::PngImage& image) {
    std::vector<std::wstring> texts;
    for (const auto& text : screenReader().read(image)) texts.push_back(text.text);
    return texts;
}

inline bool showsText(const std::vector<std::wstring>& texts, const std::wstring& wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

// The text after `label` on a screen's texts, or nothing.
inline std::wstring after(const std::vector<std::wstring>& texts, const std::wstring& label) {
    const auto at = std::find(texts.begin(), texts.end(), label);
    return at == texts.end() || at + 1 == texts.end() ? std::wstring() : *(at + 1);
}

inline std::string describe(const std::vector<std::wstring>& texts) {
    std::string all;
    for (const std::wstring& text : texts) {
        std::string narrow;
        for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
        all += "[" + narrow + "] ";
    }
    return all;
}

// Snapshots until the texts on one satisfy `shows`; the texts of the last one taken.
inline std::vector<std::wstring> waitForTexts(HeadlessMeter& meter,
                                              const std::function<bool(const std::vector<std::wstring>&)>& shows,
                                              std::chrono::seconds timeout = std::chrono::seconds(30)) {
    std::vector<std::wstring> texts;
    meter.waitForScreen(
        [&](const platform::gdi::PngImage& image) {
            texts = textsOf(image);
            return shows(texts);
        },
        timeout);
    return texts;
}

// Snapshots until one shows `wanted`; whether the last one did.
inline bool waitForText(HeadlessMeter& meter, const std::wstring& wanted,
                        std::chrono::seconds timeout = std::chrono::seconds(30)) {
    return showsText(waitForTexts(meter, [&](const auto& texts) { return showsText(texts, wanted); }, timeout),
                     wanted);
}

}  // namespace programtest
