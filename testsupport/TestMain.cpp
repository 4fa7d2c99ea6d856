// The main of every test executable: debug output of a test is kept and shown only when the test
// fails, so that passing runs stay quiet and failing ones explain themselves.

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/kernel/Debug.h"
#include "platform/kernel/Utf8.h"

namespace {

class DebugOutputOnFailure : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        {
            std::lock_guard lock(m_mutex);
            m_text.clear();
        }
        platform::kernel::setDebugSink([this](std::wstring_view text) {
            std::lock_guard lock(m_mutex);
            m_text += text;
        });
    }

    void OnTestEnd(const testing::TestInfo& info) override {
        platform::kernel::setDebugSink({});
        std::lock_guard lock(m_mutex);
        if (info.result()->Failed() && !m_text.empty()) {
            std::string text = platform::kernel::toUtf8(m_text);
            std::fprintf(stderr, "---- debug output ----\n%s\n----------------------\n", text.c_str());
        }
    }

private:
    std::mutex m_mutex;
    std::wstring m_text;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new DebugOutputOnFailure);
    return RUN_ALL_TESTS();
}
