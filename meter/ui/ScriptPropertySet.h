#pragma once
// The store under the script context: one holder per script value type, each mapping property
// names to entries; an entry owns the property's current value and the ids of the on-changed
// connections that watch it. Entries live in node-based maps, so their addresses (and those of
// their listener lists, which connections record) stay put while they exist. Nothing removes a
// single entry: they go with their set.

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "meter/core/FatalCheck.h"
#include "meter/ui/ScriptContextPropertyKey.h"
#include "meter/ui/ScriptType.h"

namespace Ui {

class ScriptPropertySet {
public:
    using Listeners = std::vector<int>;

    class BasePropertyMapHolder {
    public:
        virtual ~BasePropertyMapHolder() = default;
    };

    template <class T>
    struct PropertyEntry {
        // Null only between the entry's creation and the first value stored into it.
        std::unique_ptr<T> property;
        // Connection ids, each at most once, in the order of registration.
        Listeners listeners;
    };

    // Hashed: a view looks properties up by name at every element it builds and draws, and the
    // names are never walked in order.
    template <class T>
    using PropertyMap = std::unordered_map<std::wstring, PropertyEntry<T>>;

    template <class T>
    class PropertyMapHolder : public BasePropertyMapHolder {
    public:
        PropertyMap<T> propertyMap;
    };

    ScriptPropertySet() = default;
    ScriptPropertySet(const ScriptPropertySet&) = delete;
    ScriptPropertySet& operator=(const ScriptPropertySet&) = delete;

    // The map of T's holder, made on first use (also by a pure lookup).
    template <class T>
    PropertyMap<T>& getMapHolder();

    // The current value, or null when there is no entry. An entry without a value is a fatal
    // check: every key made from the script names an entry that has one.
    template <class T>
    T* findProperty(const ScriptContextPropertyKey<T>& key);

    // The listeners of an existing entry; a missing entry is a fatal check.
    template <class T>
    Listeners& getListeners(const ScriptContextPropertyKey<T>& key);

    // Finds or creates the entry, applies `action` to it and returns its listeners. The one way
    // values are stored.
    template <class T, class Action>
    Listeners& withEntry(const ScriptContextPropertyKey<T>& key, Action&& action);

    // Finds or creates the entry; `creator` runs only when the entry has no value yet.
    template <class T, class Creator>
    PropertyEntry<T>& ensureEntry(const ScriptContextPropertyKey<T>& key, Creator&& creator);

    // Deletes every holder (every property with its listener list).
    void clear() { m_holders.clear(); }

private:
    template <class T>
    PropertyEntry<T>& entry(const ScriptContextPropertyKey<T>& key);

    std::map<int, std::unique_ptr<BasePropertyMapHolder>> m_holders;
};

// Stores a copy of the value: into the existing value object (which keeps its identity), or as a
// new one when the entry has none.
template <class T>
void assignValue(ScriptPropertySet::PropertyEntry<T>& entry, const T& value) {
    if (entry.property) {
        *entry.property = value;
    } else {
        entry.property = std::make_unique<T>(value);
    }
}

// Replaces the entry's value by a new object holding the type's default.
template <class T>
void makeDefault(ScriptPropertySet::PropertyEntry<T>& entry) {
    entry.property = std::make_unique<T>(ScriptType<T>::defaultValue());
}

// The current value of an existing property (a key made from the script always names one); a
// missing property is a fatal check.
template <class T>
const T& currentValue(const ScriptContextPropertyKey<T>& key) {
    const T* value = key.propertySet ? key.propertySet->findProperty(key) : nullptr;
    checkCondition(value != nullptr, "value != nullptr", "UiScriptPropertySet", 70);
    return *value;
}

template <class T>
ScriptPropertySet::PropertyMap<T>& ScriptPropertySet::getMapHolder() {
    std::unique_ptr<BasePropertyMapHolder>& slot = m_holders[ScriptType<T>::id];
    if (!slot) {
        slot = std::make_unique<PropertyMapHolder<T>>();
    }
    return static_cast<PropertyMapHolder<T>&>(*slot).propertyMap;
}

template <class T>
T* ScriptPropertySet::findProperty(const ScriptContextPropertyKey<T>& key) {
    PropertyMap<T>& propertyMap = getMapHolder<T>();
    const auto p = propertyMap.find(key.name);
    if (p == propertyMap.end()) {
        return nullptr;
    }
    checkCondition(p->second.property != nullptr, "p->second.property", "UiScriptPropertySet", 42);
    return p->second.property.get();
}

template <class T>
ScriptPropertySet::Listeners& ScriptPropertySet::getListeners(const ScriptContextPropertyKey<T>& key) {
    PropertyMap<T>& propertyMap = getMapHolder<T>();
    const auto p = propertyMap.find(key.name);
    checkCondition(p != propertyMap.end(), "p != propertyMap.end()", "UiScriptPropertySet", 56);
    return p->second.listeners;
}

template <class T>
ScriptPropertySet::PropertyEntry<T>& ScriptPropertySet::entry(const ScriptContextPropertyKey<T>& key) {
    return getMapHolder<T>()[key.name];
}

template <class T, class Action>
ScriptPropertySet::Listeners& ScriptPropertySet::withEntry(const ScriptContextPropertyKey<T>& key,
                                                           Action&& action) {
    PropertyEntry<T>& found = entry(key);
    action(found);
    return found.listeners;
}

template <class T, class Creator>
ScriptPropertySet::PropertyEntry<T>& ScriptPropertySet::ensureEntry(const ScriptContextPropertyKey<T>& key,
                                                                    Creator&& creator) {
    PropertyEntry<T>& found = entry(key);
    if (!found.property) {
        creator(found);
    }
    return found;
}

}  // namespace Ui
