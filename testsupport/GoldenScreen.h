#pragma once
// Whole-screen pictures compared with golden PNG files. A test draws a complete screen and asks
// whether it equals its golden picture; VELTRIX_UPDATE_GOLDEN=1 in the environment writes the
// golden picture anew from the screen instead. On a difference the actual picture is kept in the
// test's working folder (the build folder) under "golden-actual", and the message names its path
// and the number of pixels that differ.

#include <filesystem>

#include <gtest/gtest.h>

namespace testsupport {

testing::AssertionResult screenMatchesGolden(const std::filesystem::path& golden);

}  // namespace testsupport
