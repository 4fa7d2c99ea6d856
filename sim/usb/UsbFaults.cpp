/*
 * Stores one port's planned faults as text by name and lets a device's request wait for a release
 * given from elsewhere. One mutex guards the fault map and the three hold flags, so a test and the
 * count-down that follows it are one step. A count lives as text: consume() and countDown() parse
 * it, then write back one less or erase the entry. hold() comes first; awaitReleaseIfHeld() then
 * sleeps until release() or endHoldOnRemoval() sets its flag.
 */
#include "sim/usb/UsbFaults.h"

#include <cstdlib>

#include "sim/usb/NumberText.h"

namespace sim::usb {

bool UsbFaults::add(const std::string& text) {
    const auto equals = text.find('=');
    // Without an "=", npos makes substr take the whole text; "a=b=c" gives the name "a" and the
    // value "b=c".
    std::string name = text.substr(0, equals);
    if (name.empty()) return false;
    std::lock_guard lock(m_mutex);
    m_faults[name] = equals == std::string::npos ? std::string() : text.substr(equals + 1);
    return true;
}

bool UsbFaults::has(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    return m_faults.count(name) != 0;
}

std::optional<std::string> UsbFaults::text(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_faults.find(name);
    if (it == m_faults.end()) return std::nullopt;
    return it->second;
}

std::optional<long long> UsbFaults::number(const std::string& name) const {
    auto value = text(name);
    return value ? parseNumber(*value) : std::nullopt;
}

bool UsbFaults::consume(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto it = m_faults.find(name);
    if (it == m_faults.end()) return false;
    const auto count = parseNumber(it->second);
    if (!count)
        return true;  // uncounted: always
    const long long n = *count;
    // A count of 0 or less never strikes and is cleared away; "2" strikes twice, going to "1" and
    // then erased.
    if (n <= 0) {
        m_faults.erase(it);
        return false;
    }
    if (n == 1) {
        m_faults.erase(it);
    } else {
        it->second = std::to_string(n - 1);
    }
    return true;
}

bool UsbFaults::countDown(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto it = m_faults.find(name);
    if (it == m_faults.end())
        return false;
    // A value that is no number counts as 1 and strikes at once; "3" becomes "2", then "1", and
    // strikes at the third call.
    const long long left = parseNumber(it->second).value_or(1);
    if (left <= 1) {
        m_faults.erase(it);
        return true;
    }
    it->second = std::to_string(left - 1);
    return false;
}

void UsbFaults::remove(const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_faults.erase(name);
}

std::vector<std::string> UsbFaults::names() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> result;
    for (auto& [name, value] : m_faults) result.push_back(name);
    return result;
}

void UsbFaults::hold() {
    std::lock_guard lock(m_mutex);
    m_held = true;
}

bool UsbFaults::awaitReleaseIfHeld() {
    std::unique_lock lock(m_mutex);
    if (!m_held)
        return true;
    m_releaseGiven.wait(lock, [this] { return m_released || m_removed; });
    const bool released = !m_removed;
    // All three are cleared together, or this release would also end the next hold.
    m_held = false;
    m_released = false;
    m_removed = false;
    return released;
}

void UsbFaults::release() {
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_releaseGiven.notify_all();
}

void UsbFaults::endHoldOnRemoval() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_held)
            return;
        m_removed = true;
    }
    m_releaseGiven.notify_all();
}

bool parsePortFault(const std::string& option, int& port, std::string& fault) {
    const auto colon = option.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= option.size()) return false;
    char* end = nullptr;
    const long n = std::strtol(option.c_str(), &end, 10);
    // The digits must run right up to the colon: "2x:name" is refused.
    if (end != option.c_str() + colon || n < 1) return false;
    port = static_cast<int>(n);
    fault = option.substr(colon + 1);
    return true;
}

}  // namespace sim::usb
