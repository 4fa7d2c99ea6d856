// Arbitrary RS232 byte streams through the line receiver's assembly and on into the frame parser.
// Properties: every line that comes out starts with "$", ends with its only CR, holds at most
// 1024 bytes and is the next such stretch of the input; the buffer never holds a full line's
// worth; every line gets exactly one outcome, on the RS232 port.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "meter/hostlink/PcPort.h"
#include "meter/hostlink/UartLineBuffer.h"
#include "meter/hostlink/fuzz/FrameOutcomes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return startQuietly(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    UartLineBuffer buffer;
    // Where the search for the next line's "$" resumes in the input.
    std::size_t searchFrom = 0;
    for (std::size_t at = 0; at < input.size(); ++at) {
        std::unique_ptr<std::string> line = buffer.add(input[at]);
        require(buffer.size() < UartLineBuffer::capacity);
        if (!line) continue;
        require(line->size() >= 2 && line->size() <= UartLineBuffer::capacity);
        require(line->front() == '$' && line->back() == '\r');
        require(line->find('\r') == line->size() - 1);
        // The line is the input's stretch that ends here, and it began at or after the point
        // where the previous line (or a dropped overlong one) ended.
        const std::size_t start = at + 1 - line->size();
        require(start >= searchFrom && input.substr(start, line->size()) == *line);
        searchFrom = at + 1;

        OutcomeCounter outcomes(PcPort::rs232);
        processFrame(outcomes, PcPort::rs232, line->data(), line->size());
        require(outcomes.outcomes() == 1);
    }
    return 0;
}
