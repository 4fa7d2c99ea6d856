#pragma once
// Creates commands from their names, for command lists that name a command and its parameter
// text. Built once, on first use; names compare exactly.

#include <memory>
#include <string>

#include "tool/devices/api/QsApi.h"

namespace api {

// A new command made from its name and its parameter text (a parameter list or an image file's
// name, as the command reads it). Throws std::runtime_error "Unknown API name." for a name the
// table does not hold.
std::unique_ptr<QsApi> Create(const std::wstring& name, const std::wstring& parameters);

}  // namespace api
