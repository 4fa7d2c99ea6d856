/*
 * Exercises the property tree and the text forms of its value types. Init sets name, description
 * and parent and links the property into the parent's children, while ToString turns the value
 * into text, with a format argument that each type treats differently. The string type can also
 * fetch its value on demand through an overridden Get.
 */
#include <gtest/gtest.h>

#include "tool/devices/GuidProperty.h"
#include "tool/devices/Int32Property.h"
#include "tool/devices/StringProperty.h"

namespace {

using namespace property;

TEST(Property, BaseTextIsEmpty) {
    Property plain;
    EXPECT_EQ(plain.ToString(L"%d"), L"");
}

TEST(Property, InitAppendsToTheParentEveryTime) {
    Property device;
    StringProperty path;
    path.Init(&device, L"Path", L"device path");
    EXPECT_EQ(path.GetName(), L"Path");
    EXPECT_EQ(path.GetDescription(), L"device path");
    EXPECT_EQ(path.GetParent(), &device);
    // Init does not look for an existing link, so a second call lists the same child twice.
    path.Init(&device, L"Path", L"");
    EXPECT_EQ(device.GetChildren(), (std::vector<Property*>{&path, &path}));

    Property loose;
    loose.Init(nullptr, L"Port 1 [Not connected]", L"");
    EXPECT_EQ(loose.GetName(), L"Port 1 [Not connected]");
    EXPECT_EQ(loose.GetParent(), nullptr);
    EXPECT_EQ(device.GetChildren().size(), 2u);
}

TEST(Int32Property, PrintsWithTheDefaultOrGivenFormat) {
    Int32Property value(255);
    EXPECT_EQ(value.ToString(L""), L"0x000000FF");
    EXPECT_EQ(value.ToString(L"%d"), L"255");
}

TEST(Int32Property, PrintsByNameWhenNamed) {
    Int32Property status(7);
    status.m_valueNames = {{0, L"NoDeviceConnected"}, {1, L"DeviceConnected"}};
    // Once names are set they replace number formatting: 7 has no name and gives the fallback
    // text, and 1 gives its name even with %d.
    EXPECT_EQ(status.ToString(L""), L"Not found.");
    status.Set(1);
    EXPECT_EQ(status.ToString(L"%d"), L"DeviceConnected");
}

// A named text whose owner may not know its value yet.
class LazyPath final : public StringProperty {
public:
    // An empty m_value means not known yet, so the source is asked again on each call until it
    // gives some text, which is then kept.
    std::wstring Get() const override {
        if (m_value.empty()) {
            ++asked;
            m_value = source;
        }
        return m_value;
    }
    std::wstring source;
    mutable int asked = 0;
};

TEST(StringProperty, LazyTextIsComputedUntilItIsKnown) {
    LazyPath path;
    EXPECT_EQ(path.ToString(L"ignored"), L"");
    EXPECT_EQ(path.Get(), L"");
    // ToString goes through Get, so it accounts for the first of the two asks.
    EXPECT_EQ(path.asked, 2);
    path.source = L"\\\\?\\usb#vid_1234";
    EXPECT_EQ(path.Get(), L"\\\\?\\usb#vid_1234");
    path.source = L"changed";
    EXPECT_EQ(path.Get(), L"\\\\?\\usb#vid_1234");
    EXPECT_EQ(path.asked, 3);
    // Assigning empty text drops the kept value, and the next Get picks up the changed source.
    path.Assign(L"");
    EXPECT_EQ(path.Get(), L"changed");
}

TEST(GuidProperty, PrintsTheRegistryForm) {
    GuidProperty guid;
    EXPECT_EQ(guid.ToString(), L"{00000000-0000-0000-0000-000000000000}");
    // The default format gives the braced form, but an explicit %d gives nothing.
    EXPECT_EQ(guid.ToString(L"%d"), L"");
    guid.Assign(GUID{0x9FFF066D, 0x3ED3, 0x4567, {0x91, 0x23, 0x8B, 0x82, 0xCF, 0xE1, 0xCD, 0xD4}});
    EXPECT_EQ(guid.ToString(), L"{9FFF066D-3ED3-4567-9123-8B82CFE1CDD4}");
}

}  // namespace
