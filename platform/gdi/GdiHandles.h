#pragma once
// The table of GDI handles. A handle is the address of its object; the table tells live handles
// from closed or made-up ones. Objects are shared: a DC keeps what is selected into it alive even
// after its handle was deleted.

#include <cstddef>
#include <memory>

#include "platform/gdi/GdiObject.h"

namespace platform::gdi {

void* registerObject(std::shared_ptr<GdiObject> object);
// Stock objects live for the whole process and are never deleted.
void* registerStockObject(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> lookupObject(const void* handle);
template <class T>
std::shared_ptr<T> lookupObjectAs(const void* handle) {
    return std::dynamic_pointer_cast<T>(lookupObject(handle));
}
bool isStockObject(const void* handle);
// Drops the handle (not a stock one); false when the handle is not live.
bool releaseObject(const void* handle);
// The handle of a live object, or null when it was released.
void* handleOf(const GdiObject* object);

template <class Handle, class T>
Handle makeHandle(std::shared_ptr<T> object) {
    return static_cast<Handle>(registerObject(std::move(object)));
}

}  // namespace platform::gdi
