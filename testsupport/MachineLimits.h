#pragma once
// Some tests need what only some machines give: root's rights to mount a small file system or
// to make a file immutable, on a file system that keeps the attribute. Where the machine does not
// give it, such a test fails saying what it lacked, unless CHAOS_NO_MOUNT=1 declares that the
// machine cannot (the walks read the same variable): the test is then skipped with the reason.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

constexpr const char* machineLimitVariable = "CHAOS_NO_MOUNT";

inline bool machineLimitDeclared() {
    const char* value = std::getenv(machineLimitVariable);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace testsupport

// Ends the test unless `given`: skipped where the machine's limit is declared, else failed;
// either way saying `lacking` (what the machine did not give).
#define NEED_OF_THE_MACHINE(given, lacking)                                                                \
    do {                                                                                                   \
        if (given) break;                                                                                  \
        if (testsupport::machineLimitDeclared()) GTEST_SKIP() << lacking;                                  \
        FAIL() << lacking << "; set " << testsupport::machineLimitVariable << "=1 where the machine cannot"; \
    } while (false)
