// Feeds arbitrary images to the firmware component as the tool's own resources, so that the
// header reader sees every byte pattern: it must never read outside the image.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/desktop/Resources.h"
#include "tool/devices/api/QsFwComponent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::desktop::ResourceRegistration resource(QsFwComponent::resourceType, 6001, 0,
                                                     std::vector<BYTE>(data, data + size));
    QsFwComponent component(L"firmware.sb", QsFwComponent::sourceResource);
    const DWORD error = component.GetLoadError();
    if (error != ERROR_SUCCESS && error != ERROR_INVALID_DATA) {
        std::abort();
    }
    // The payload lies inside the image, and a failed image has none.
    if (component.GetDataSize() > size ||
        (error != ERROR_SUCCESS && (component.GetDataSize() != 0 || component.GetData()))) {
        std::abort();
    }
    component.GetProductVersion().ToString();
    component.GetComponentVersion().ToString();
    component.GetFileTypeParameter().ToString();
    return 0;
}
