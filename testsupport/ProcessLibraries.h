#pragma once
// What a running process has loaded, read from /proc: for tests and benchmarks that start a
// program and check what its start costs.

#include <sys/types.h>

#include <set>
#include <string>

namespace testsupport {

// The file names of the shared libraries mapped into process `pid` ("libc.so.6", ...).
std::set<std::string> loadedLibraries(pid_t pid);

}  // namespace testsupport
