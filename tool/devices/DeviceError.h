#pragma once
// What the device layer throws when a device cannot be built or a property cannot be read.

#include <stdexcept>
#include <string>

class DeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
