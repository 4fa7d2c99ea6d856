// Colours, modes, alignment, origins and clipping of a DC.

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/RegionObject.h"
#include "platform/kernel/LastError.h"

using namespace platform::gdi;

namespace {

// Shared body of the setters: swaps one state field, chosen by member pointer, and returns the old
// value. A handle without a DC returns `failure` and changes nothing.
template <class T, class Field>
T exchange(HDC dc, T value, T failure, Field field) {
    auto context = dcOf(dc);
    if (!context) return failure;
    T& current = context->state().*field;
    T previous = current;
    current = value;
    return previous;
}

template <class T, class Field>
T read(HDC dc, T failure, Field field) {
    auto context = dcOf(dc);
    return context ? context->state().*field : failure;
}

// Judged by the number of rectangles, not by the shape: two pieces that together form one
// rectangle still count as COMPLEXREGION.
int kindOf(const RectSet& region) {
    const auto count = region.rects().size();
    return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

using State = DeviceContext::State;

}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    // Dropping the top byte also means that no stored colour can equal CLR_INVALID, so that result
    // stays a clear sign of failure.
    return exchange(dc, colour & 0x00FFFFFF, CLR_INVALID, &State::textColour);
}
COLORREF GetTextColor(HDC dc) { return read(dc, CLR_INVALID, &State::textColour); }
COLORREF SetBkColor(HDC dc, COLORREF colour) {
    return exchange(dc, colour & 0x00FFFFFF, CLR_INVALID, &State::backgroundColour);
}
COLORREF GetBkColor(HDC dc) { return read(dc, CLR_INVALID, &State::backgroundColour); }

int SetBkMode(HDC dc, int mode) {
    // Checked before the exchange so that the DC holds one of the two modes; 0 is neither of them
    // and can stand for failure.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return exchange(dc, mode, 0, &State::backgroundMode);
}
int GetBkMode(HDC dc) { return read(dc, 0, &State::backgroundMode); }

UINT SetTextAlign(HDC dc, UINT align) { return exchange(dc, align, GDI_ERROR, &State::textAlign); }
UINT GetTextAlign(HDC dc) { return read(dc, GDI_ERROR, &State::textAlign); }

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    auto context = dcOf(dc);
    if (!context) return FALSE;
    // Read before the new origin overwrites it; callers who do not need it pass null.
    if (previous) *previous = context->state().viewportOrigin;
    context->state().viewportOrigin = {x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, LPPOINT origin) {
    auto context = dcOf(dc);
    if (!context || !origin) return FALSE;
    *origin = context->state().viewportOrigin;
    return TRUE;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    auto context = dcOf(dc);
    if (!context) return FALSE;
    if (previous) *previous = context->state().brushOrigin;
    context->state().brushOrigin = {x, y};
    return TRUE;
}

BOOL GetBrushOrgEx(HDC dc, LPPOINT origin) {
    auto context = dcOf(dc);
    if (!context || !origin) return FALSE;
    *origin = context->state().brushOrigin;
    return TRUE;
}

// The corners are logical, while the clip is kept in device coordinates, so they are converted
// before the cut.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    auto context = dcOf(dc);
    if (!context) return ERROR;
    auto& clip = context->state().clipRegion;
    RECT device = context->toDevice(RECT{left, top, right, bottom});
    // An unset clip means no restriction and differs from a set but empty one, which lets nothing
    // through. An intersection needs something to start from, so the whole device area becomes the
    // first clip.
    if (!clip) {
        clip = RectSet(context->deviceArea());
    }
    clip->intersect(device);
    return kindOf(*clip);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    auto context = dcOf(dc);
    if (!context) return ERROR;
    auto& clip = context->state().clipRegion;
    // Subtraction also needs an area to cut from. With a 100 x 100 device, excluding device pixels
    // 10 to 20 both ways leaves four pieces, so the result is COMPLEXREGION.
    if (!clip) {
        clip = RectSet(context->deviceArea());
    }
    clip->subtract(context->toDevice(RECT{left, top, right, bottom}));
    return kindOf(*clip);
}

// Gives -1 for a bad handle, 0 when no clip is set, and 1 when the clip was copied; on 0 the
// caller's region keeps its old contents.
int GetClipRgn(HDC dc, HRGN region) {
    auto context = dcOf(dc);
    auto target = lookupObjectAs<RegionObject>(region);
    if (!context || !target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (!context->state().clipRegion) return 0;
    // A copy in device coordinates, so later changes to the clip do not reach the region.
    target->rects() = *context->state().clipRegion;
    return 1;
}

int SelectClipRgn(HDC dc, HRGN region) {
    auto context = dcOf(dc);
    if (!context) return ERROR;
    // A null region removes the clip altogether, which is not the same as selecting an empty
    // region.
    if (!region) {
        context->state().clipRegion.reset();
        return SIMPLEREGION;
    }
    auto source = lookupObjectAs<RegionObject>(region);
    if (!source) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    // Copied, so the caller may change or delete the region afterwards. Its rectangles are taken
    // as device coordinates and, unlike those of IntersectClipRect, are not converted.
    context->state().clipRegion = source->rects();
    return kindOf(source->rects());
}

int GetClipBox(HDC dc, LPRECT rect) {
    auto context = dcOf(dc);
    if (!context || !rect) return ERROR;
    // Uses the drawable area rather than the clip region, so it also answers when no clip is set.
    RectSet area = context->drawableArea();
    if (area.empty()) {
        *rect = {0, 0, 0, 0};
        return NULLREGION;
    }
    *rect = context->toLogical(area.bounds());
    return kindOf(area);
}

BOOL RectVisible(HDC dc, const RECT* rect) {
    auto context = dcOf(dc);
    if (!context || !rect) return FALSE;
    // Tests the single pieces, not their bounding box, so a rectangle that lies wholly in a hole
    // of the area is not visible.
    return context->drawableArea().intersects(context->toDevice(*rect)) ? TRUE : FALSE;
}
