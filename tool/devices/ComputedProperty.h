#pragma once
// Named values of devices and classes that compute themselves from their owner: on the first Get,
// or whenever the cache still holds its "not yet read" value, or on every Get.

#include <functional>

#include "tool/devices/GuidProperty.h"
#include "tool/devices/Int32Property.h"
#include "tool/devices/StringProperty.h"

namespace property {

class ComputedString : public StringProperty {
public:
    using Compute = std::function<std::wstring()>;
    void SetCompute(Compute compute, bool everyTime = false) {
        m_compute = std::move(compute);
        m_everyTime = everyTime;
    }
    // The text is computed outside the lock (computing may ask other devices); when two threads
    // compute a once-read text together, the first stored stays.
    std::wstring Get() const override {
        if (!m_compute) return StringProperty::Get();
        if (!m_everyTime) {
            std::lock_guard lock(m_valueMutex);
            if (!m_value.empty()) return m_value;
        }
        std::wstring value = m_compute();
        std::lock_guard lock(m_valueMutex);
        if (m_everyTime || m_value.empty()) m_value = std::move(value);
        return m_value;
    }

private:
    Compute m_compute;
    bool m_everyTime = false;
};

class ComputedInt32 : public Int32Property {
public:
    using Compute = std::function<std::int32_t()>;
    explicit ComputedInt32(std::int32_t sentinel = 0) : Int32Property(sentinel), m_sentinel(sentinel) {}
    void SetCompute(Compute compute) { m_compute = std::move(compute); }
    std::int32_t Get() const override {
        std::int32_t value = Int32Property::Get();
        if (value == m_sentinel && m_compute) {
            value = m_compute();
            const_cast<ComputedInt32*>(this)->Set(value);
        }
        return value;
    }
    // The value as it is, without computing it.
    std::int32_t Cached() const { return Int32Property::Get(); }

private:
    std::int32_t m_sentinel;
    Compute m_compute;
};

class ComputedGuid : public GuidProperty {
public:
    using Compute = std::function<GUID()>;
    void SetCompute(Compute compute) { m_compute = std::move(compute); }
    const GUID* Get() const override {
        if (m_value == GUID_NULL && m_compute) m_value = m_compute();
        return &m_value;
    }

private:
    Compute m_compute;
};

}  // namespace property
