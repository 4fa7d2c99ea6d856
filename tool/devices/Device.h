#pragma once
// A device of the device layer. For now: the progress record its operations report.

#include <cstdint>
#include <string>

class Device {
public:
    // One progress report of a device operation, handed to listeners during the call only.
    struct NotifyStruct {
        NotifyStruct(std::wstring text, std::int32_t direction, std::int32_t maximum)
            : direction(direction), maximum(maximum), text(std::move(text)) {}

        void SetText(std::wstring newText) { text = std::move(newText); }

        // False in the last report of an operation.
        bool inProgress = true;
        // 1 data from the device; 2 data to the device or none; 0 a record that only collects a
        // send's failure.
        std::int32_t direction;
        std::int32_t position = 0;
        // The position that means complete; 0 when unknown.
        std::int32_t maximum;
        std::int32_t error = 0;
        std::wstring text;
    };
};
