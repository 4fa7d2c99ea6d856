/*
 * Creates the shared stock objects on first use and hands out the same handles from then on.
 * GetStockObject looks a handle up by its index, while the 1 x 1 monochrome bitmap has no index
 * and is reached through defaultBitmap.
 */
#include "platform/gdi/StockObjects.h"

#include <array>
#include <cwchar>

#include "platform/gdi/BitmapObject.h"
#include "platform/gdi/BrushObject.h"
#include "platform/gdi/FontLibrary.h"
#include "platform/gdi/FontObject.h"
#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/PenObject.h"
#include "platform/kernel/LastError.h"

namespace platform::gdi {

namespace {

struct Stock {
    // Indexed by the stock constants themselves; a slot that is not filled stays null, and
    // GetStockObject reports it as an invalid parameter.
    std::array<HGDIOBJ, 14> objects{};
    HBITMAP bitmap = nullptr;

    Stock() {
        objects[WHITE_BRUSH] = registerStockObject(BrushObject::solid(RGB(255, 255, 255)));
        objects[LTGRAY_BRUSH] = registerStockObject(BrushObject::solid(RGB(192, 192, 192)));
        objects[GRAY_BRUSH] = registerStockObject(BrushObject::solid(RGB(128, 128, 128)));
        objects[DKGRAY_BRUSH] = registerStockObject(BrushObject::solid(RGB(64, 64, 64)));
        objects[BLACK_BRUSH] = registerStockObject(BrushObject::solid(RGB(0, 0, 0)));
        objects[NULL_BRUSH] = registerStockObject(BrushObject::hollow());
        objects[WHITE_PEN] = registerStockObject(std::make_shared<PenObject>(PS_SOLID, 0, RGB(255, 255, 255)));
        objects[BLACK_PEN] = registerStockObject(std::make_shared<PenObject>(PS_SOLID, 0, RGB(0, 0, 0)));
        objects[NULL_PEN] = registerStockObject(std::make_shared<PenObject>(PS_NULL, 0, 0));
        LOGFONTW system{};
        // A negative height asks for the character height, without the internal leading.
        system.lfHeight = -12;
        system.lfWeight = FW_NORMAL;
        system.lfCharSet = DEFAULT_CHARSET;
        system.lfPitchAndFamily = FF_SWISS;
        // One character less than the array holds, so the zero from the initialiser remains as the
        // terminator.
        std::wcsncpy(system.lfFaceName, L"Arial", LF_FACESIZE - 1);
        // Without a matching face the slot stays null and asking for SYSTEM_FONT fails, while the
        // other objects still work.
        if (FontFace* face = FontLibrary::instance().face(system.lfFaceName, system.lfWeight)) {
            objects[SYSTEM_FONT] = registerStockObject(std::make_shared<FontObject>(system, *face));
        }
        bitmap = static_cast<HBITMAP>(
            registerStockObject(std::make_shared<BitmapObject>(std::make_shared<Surface>(1, 1, 1))));
    }
};

Stock& stock() {
    // A function-local static is built once, at the first call, even when several threads arrive
    // together.
    static Stock instance;
    return instance;
}

}  // namespace

HBITMAP defaultBitmap() { return stock().bitmap; }

}  // namespace platform::gdi

HGDIOBJ GetStockObject(int index) {
    auto& s = platform::gdi::stock();
    // The range is tested before the slot is read, so no index reaches outside the array.
    if (index < 0 || static_cast<std::size_t>(index) >= s.objects.size() || !s.objects[index]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return s.objects[index];
}
