#pragma once
// The display's store of typed, named values that the script document, the screen parameters and
// the display elements share. It holds the resource set (filled from the document's resource
// sets) and the property set (named properties "$name", set by screen parameters, commands and
// bindings, and anonymous ones "#n" made for literal and computed values), turns script values
// into property keys, keeps the on-changed subscriptions, and delivers change notifications late:
// changes made while the context is frozen are collected, and each subscriber is called once,
// in ascending connection id, when the outermost freeze ends.
//
// The context and its implementation are one class: `ScriptContext::TImpl` names the same class,
// so that code written against either name reaches the one implementation.
//
// Everything runs on the "UI" thread; nothing is locked. Callbacks run from a freeze guard's
// destructor and must not throw.

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/container/vector.hpp>
#include <boost/function.hpp>
#include <boost/variant.hpp>

#include "meter/ui/ScriptContextArrayProperty.h"
#include "meter/ui/ScriptContextArrayPropertyKey.h"
#include "meter/ui/ScriptContextOnChangedConnection.h"
#include "meter/ui/ScriptContextPropertyKey.h"
#include "meter/ui/ScriptError.h"
#include "meter/ui/ScriptPropertySet.h"
#include "meter/ui/ScriptRef.h"
#include "meter/ui/ScriptType.h"
#include "meter/ui/ScriptTypes.h"

namespace Ui {

class UiServices;
template <bool Neutral>
class AndOrApplier;
class NotApplier;

class ScriptContext {
public:
    using TImpl = ScriptContext;
    class FreezeGuard;
    template <class T>
    class IndexApplier;
    template <class T>
    class IfApplier;
    template <class T>
    struct RegisterOnChangedToken;

    using Listeners = ScriptPropertySet::Listeners;
    template <class T>
    using Key = ScriptContextPropertyKey<T>;
    template <class T>
    using ArrayKey = ScriptContextArrayPropertyKey<T>;
    using Callback = boost::function<void()>;

    // One subscription: the listener lists it has been added to, and its callback.
    struct OnChanged {
        std::vector<Listeners*> watched;
        Callback callback;
    };

    // A handler of a type table: stores a script value under a name, returns the listeners of the
    // entry it wrote.
    using TypeHandler = Listeners& (ScriptContext::*)(const std::wstring& name, const ScriptRef& value);
    struct TypeRow {
        std::wstring_view name;
        TypeHandler handler;
    };
    using TypeTable = std::array<TypeRow, 22>;
    // "Script" to "TimeStamp", then "Script[]" to "TimeStamp[]": SetProperty's and the resource
    // sets' handlers.
    static const TypeTable PropertyTypeTable;
    static const TypeTable ResourceTypeTable;

    // Script values nested deeper than this (through templates a value can contain itself) are a
    // script error rather than a descent without end.
    static constexpr int maxValueNesting = 256;

    explicit ScriptContext(UiServices* services);
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    UiServices* services() const { return m_services; }
    ScriptPropertySet& resources() { return m_resources; }
    ScriptPropertySet& properties() { return m_properties; }

    // "#" and the next number of the anonymous-name counter (#1, #2, ...).
    std::wstring makeUniqueName();

    // Subscriptions. A subscription fires only once its id has been added to a listener list;
    // it never calls back when it is made.
    ScriptContextOnChangedConnection connect(Callback callback);
    template <class T>
    ScriptContextOnChangedConnection connect(const Key<T>& key, Callback callback);
    void disconnect(int id);
    // Adds the connection to the property's listeners (once) and records the list with the
    // connection. A command property also brings in its bound caption and visibility.
    template <class T>
    void addListener(int id, std::vector<Listeners*>& watched, const Key<T>& key);
    template <class T>
    void addListener(const ScriptContextOnChangedConnection& connection, const Key<T>& key);
    // One subscription over every property an array key touches, and a Number property.
    template <class T>
    ScriptContextOnChangedConnection connectArray(Callback callback, const ArrayKey<T>& array,
                                                  const Key<double>& number);
    template <class T>
    ScriptContextOnChangedConnection connectArray(Callback callback, const ArrayKey<T>& array);
    // Registers an existing connection on the array's properties.
    template <class T>
    void connectArray(const ScriptContextOnChangedConnection& connection, const ArrayKey<T>& array);

    // Values. Every write schedules all watchers, also when the value is unchanged.
    template <class T>
    void setValue(const Key<T>& key, const T& value);
    template <class T>
    void setDefault(const Key<T>& key);
    // Sets "$name" (a screen parameter); returns its key.
    template <class T>
    Key<T> setProperty(const std::wstring& name, const T& value);
    template <class T>
    ScriptContextArrayProperty<T> getArray(const ArrayKey<T>& key) const {
        return ScriptContextArrayProperty<T>(key);
    }

    // Property keys from script values, in this order: absent (an anonymous property holding the
    // default), "'Bind", "'Resource", computed forms, literal.
    template <class T>
    Key<T> getKey(const ScriptRef& value);
    template <class T>
    Key<T> getKey(const ScriptRef& value, const T& defaultValue);
    // The reference and computed forms alone; false (the key untouched) for anything else.
    template <class T, class Init>
    bool readKeyIfBinding(const ScriptRef& value, Init&& init, Key<T>& out);
    // A list value: a JSON array (one key per element, each in any form) or a binding.
    template <class T>
    ArrayKey<T> makeArrayKey(const ScriptRef& value);
    template <class T>
    Key<boost::container::vector<T>> requireArrayBinding(const ScriptRef& value);
    // "'[]" and "'If" (for Bool after "'And", "'Or", "'Not").
    template <class T>
    bool makeComputed(const ScriptRef& value, Key<T>& out);
    bool applyLogic(const ScriptRef& value, Key<bool>& out);

    // The type tables' handlers.
    template <class T>
    Listeners& assignProperty(const std::wstring& name, const ScriptRef& value);
    template <class T>
    Listeners& loadResource(const std::wstring& name, const ScriptRef& value);
    // Installs every member of a resource-set object, in member-name order, under one freeze.
    void applyResourceSet(const ScriptRef& set);
    // Installs one resource from {"Type": type name, "Value": value}.
    void applyResource(const std::wstring& name, const ScriptRef& definition);
    // The SetProperty command: sets "$name" of the named type from a script value.
    void executeSetProperty(const std::wstring& name, const std::wstring& typeName, const ScriptRef& value);

    // At each new screen, after every element connection is gone: releases the computed values'
    // connections, empties the property set, restarts anonymous names at #1. Resources, the
    // connection id sequence and the freeze stay.
    void reset();

private:
    class NestingGuard;

    void unfreeze();
    void schedule(const Listeners& listeners);
    OnChanged& record(int id);
    const TypeRow* findType(const TypeTable& table, const std::wstring& typeName) const;

    template <class T, class Init>
    Key<T> getKeyWith(const ScriptRef& value, Init&& init);
    template <class T>
    void storeLiteral(ScriptPropertySet::PropertyEntry<T>& entry, const ScriptRef& value);
    template <class T>
    Key<T> makeIndexChoice(const ScriptRef& value, const ScriptRef& candidates);
    template <class T>
    Key<T> makeConditional(const ScriptRef& value, const ScriptRef& condition);
    template <bool Neutral>
    Key<bool> makeAndOr(const ScriptRef& operands);
    Key<bool> makeNot(const ScriptRef& operand);
    Key<bool> newAnonymousBool();

    ScriptPropertySet m_resources;
    ScriptPropertySet m_properties;
    unsigned m_uniqueNameCounter = 1;
    std::map<int, OnChanged> m_onChangeds;
    int m_nextConnectionId = 1;
    // The subscriptions the context owns itself: those of its computed values.
    std::vector<ScriptContextOnChangedConnection> m_applierConnections;
    int m_freezeCount = 0;
    std::set<int> m_pendingNotifications;
    UiServices* m_services;
    int m_valueNesting = 0;
};

// Freezes the context for its scope; its end is the only way to unfreeze (also when an exception
// passes, so that what was changed before the fault is still notified).
class ScriptContext::FreezeGuard {
public:
    explicit FreezeGuard(ScriptContext& context) : m_context(context) { ++m_context.m_freezeCount; }
    ~FreezeGuard() { m_context.unfreeze(); }
    FreezeGuard(const FreezeGuard&) = delete;
    FreezeGuard& operator=(const FreezeGuard&) = delete;

private:
    ScriptContext& m_context;
};

// Adds one connection to every property an array key touches: the one whole-list property, or
// each element's property in list order.
template <class T>
struct ScriptContext::RegisterOnChangedToken {
    using result_type = void;
    ScriptContext& context;
    int id;
    std::vector<Listeners*>& watched;

    void operator()(const Key<boost::container::vector<T>>& whole) const { context.addListener(id, watched, whole); }
    void operator()(const boost::container::vector<Key<T>>& elements) const {
        for (const Key<T>& element : elements) {
            context.addListener(id, watched, element);
        }
    }
};

template <class T>
ScriptContextOnChangedConnection ScriptContext::connect(const Key<T>& key, Callback callback) {
    ScriptContextOnChangedConnection connection = connect(std::move(callback));
    addListener(connection.id(), record(connection.id()).watched, key);
    return connection;
}

template <class T>
void ScriptContext::addListener(int id, std::vector<Listeners*>& watched, const Key<T>& key) {
    Listeners& listeners = key.propertySet->getListeners(key);
    if (std::find(listeners.begin(), listeners.end(), id) != listeners.end()) {
        return;
    }
    listeners.push_back(id);
    watched.push_back(&listeners);
    const T* value = key.propertySet->findProperty(key);
    if constexpr (std::is_same_v<T, ScriptCommand>) {
        if (const auto* caption = boost::get<Key<UiString>>(&value->caption())) {
            addListener(id, watched, *caption);
        }
        if (const auto* visibility = boost::get<Key<bool>>(&value->visibility())) {
            addListener(id, watched, *visibility);
        }
    } else {
        (void)value;
    }
}

template <class T>
void ScriptContext::addListener(const ScriptContextOnChangedConnection& connection, const Key<T>& key) {
    addListener(connection.id(), record(connection.id()).watched, key);
}

template <class T>
ScriptContextOnChangedConnection ScriptContext::connectArray(Callback callback, const ArrayKey<T>& array,
                                                             const Key<double>& number) {
    ScriptContextOnChangedConnection connection = connectArray<T>(std::move(callback), array);
    addListener(connection.id(), record(connection.id()).watched, number);
    return connection;
}

template <class T>
ScriptContextOnChangedConnection ScriptContext::connectArray(Callback callback, const ArrayKey<T>& array) {
    ScriptContextOnChangedConnection connection = connect(std::move(callback));
    connectArray<T>(connection, array);
    return connection;
}

template <class T>
void ScriptContext::connectArray(const ScriptContextOnChangedConnection& connection, const ArrayKey<T>& array) {
    boost::apply_visitor(RegisterOnChangedToken<T>{*this, connection.id(), record(connection.id()).watched},
                         array);
}

template <class T>
void ScriptContext::setValue(const Key<T>& key, const T& value) {
    FreezeGuard guard(*this);
    schedule(key.propertySet->withEntry(key, [&](ScriptPropertySet::PropertyEntry<T>& entry) {
        assignValue(entry, value);
    }));
}

template <class T>
void ScriptContext::setDefault(const Key<T>& key) {
    FreezeGuard guard(*this);
    schedule(key.propertySet->withEntry(key, [](ScriptPropertySet::PropertyEntry<T>& entry) { makeDefault(entry); }));
}

template <class T>
ScriptContextPropertyKey<T> ScriptContext::setProperty(const std::wstring& name, const T& value) {
    const Key<T> key{L"$" + name, &m_properties};
    setValue(key, value);
    return key;
}

// Counts the nesting of script values being read and refuses runaway depth.
class ScriptContext::NestingGuard {
public:
    NestingGuard(ScriptContext& context, const ScriptRef& value);
    ~NestingGuard() { --m_context.m_valueNesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    ScriptContext& m_context;
};

template <class T>
ScriptContextPropertyKey<T> ScriptContext::getKey(const ScriptRef& value) {
    return getKeyWith<T>(value, [](ScriptPropertySet::PropertyEntry<T>& entry) { makeDefault(entry); });
}

template <class T>
ScriptContextPropertyKey<T> ScriptContext::getKey(const ScriptRef& value, const T& defaultValue) {
    return getKeyWith<T>(value,
                         [&](ScriptPropertySet::PropertyEntry<T>& entry) { assignValue(entry, defaultValue); });
}

template <class T, class Init>
ScriptContextPropertyKey<T> ScriptContext::getKeyWith(const ScriptRef& value, Init&& init) {
    NestingGuard nesting(*this, value);
    Key<T> key;
    if (!value.isPresent()) {
        key = Key<T>{makeUniqueName(), &m_properties};
        m_properties.withEntry(key, init);
        return key;
    }
    if (readKeyIfBinding(value, init, key)) {
        return key;
    }
    key = Key<T>{makeUniqueName(), &m_properties};
    m_properties.withEntry(key, [&](ScriptPropertySet::PropertyEntry<T>& entry) { storeLiteral(entry, value); });
    return key;
}

template <class T, class Init>
bool ScriptContext::readKeyIfBinding(const ScriptRef& value, Init&& init, Key<T>& out) {
    const ScriptRef bind = value[L"'Bind"];
    if (bind.isPresent()) {
        const Key<T> key{L"$" + bind.asString(), &m_properties};
        // The first binder's default decides the property's first value.
        m_properties.ensureEntry(key, init);
        out = key;
        return true;
    }
    const ScriptRef resource = value[L"'Resource"];
    if (resource.isPresent()) {
        const Key<T> key{resource.asString(), &m_resources};
        if (!m_resources.findProperty(key)) {
            throw ScriptError("Resource not found");
        }
        out = key;
        return true;
    }
    if constexpr (isScriptArray<T>) {
        return false;
    } else {
        return makeComputed(value, out);
    }
}

template <class T>
ScriptContextArrayPropertyKey<T> ScriptContext::makeArrayKey(const ScriptRef& value) {
    boost::container::vector<Key<T>> elements;
    if (value.getElements([&](const ScriptRef& element) { elements.push_back(getKey<T>(element)); })) {
        return ArrayKey<T>(std::move(elements));
    }
    return ArrayKey<T>(requireArrayBinding<T>(value));
}

template <class T>
ScriptContextPropertyKey<boost::container::vector<T>> ScriptContext::requireArrayBinding(const ScriptRef& value) {
    using List = boost::container::vector<T>;
    Key<List> key;
    if (!readKeyIfBinding(value, [](ScriptPropertySet::PropertyEntry<List>& entry) { makeDefault(entry); }, key)) {
        throw ScriptError("Not a binding");
    }
    return key;
}

template <class T>
bool ScriptContext::makeComputed(const ScriptRef& value, Key<T>& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (applyLogic(value, out)) {
            return true;
        }
    }
    const ScriptRef candidates = value[L"'[]"];
    if (candidates.isPresent()) {
        out = makeIndexChoice<T>(value, candidates);
        return true;
    }
    const ScriptRef condition = value[L"'If"];
    if (condition.isPresent()) {
        out = makeConditional<T>(value, condition);
        return true;
    }
    return false;
}

template <class T>
void ScriptContext::storeLiteral(ScriptPropertySet::PropertyEntry<T>& entry, const ScriptRef& value) {
    if constexpr (isScriptArray<T>) {
        using Element = typename ScriptType<T>::Element;
        value.readArray(entry.property,
                        [&](const ScriptRef& element) { return ScriptTypes::parseLiteral<Element>(element, *this); });
    } else {
        entry.property = std::make_unique<T>(ScriptTypes::parseLiteral<T>(value, *this));
    }
}

template <class T>
ScriptContext::Listeners& ScriptContext::assignProperty(const std::wstring& name, const ScriptRef& value) {
    const Key<T> target{L"$" + name, &m_properties};
    Key<T> source;
    if (readKeyIfBinding(value, [](ScriptPropertySet::PropertyEntry<T>& entry) { makeDefault(entry); }, source)) {
        // A copy taken once: later changes of the source do not reach the target.
        const T copy = *source.propertySet->findProperty(source);
        return m_properties.withEntry(target,
                                      [&](ScriptPropertySet::PropertyEntry<T>& entry) { assignValue(entry, copy); });
    }
    return m_properties.withEntry(target,
                                  [&](ScriptPropertySet::PropertyEntry<T>& entry) { storeLiteral(entry, value); });
}

template <class T>
ScriptContext::Listeners& ScriptContext::loadResource(const std::wstring& name, const ScriptRef& value) {
    // Resource values are literals only: never bindings, references or computed forms.
    const Key<T> key{name, &m_resources};
    return m_resources.withEntry(key, [&](ScriptPropertySet::PropertyEntry<T>& entry) { storeLiteral(entry, value); });
}

}  // namespace Ui

#include "meter/ui/AndOrApplier.h"
#include "meter/ui/IfApplier.h"
#include "meter/ui/IndexApplier.h"
#include "meter/ui/NotApplier.h"

namespace Ui {

template <class T>
ScriptContextPropertyKey<T> ScriptContext::makeIndexChoice(const ScriptRef& value, const ScriptRef& candidates) {
    const Key<T> target{makeUniqueName(), &m_properties};
    const Key<double> index = getKey<double>(value[L"Index"]);
    ArrayKey<T> values = makeArrayKey<T>(candidates);
    IndexApplier<T> applier(*this, values, index, target, value.path());
    applier.apply();
    m_applierConnections.push_back(connectArray<T>(applier, values, index));
    return target;
}

template <class T>
ScriptContextPropertyKey<T> ScriptContext::makeConditional(const ScriptRef& value, const ScriptRef& condition) {
    const Key<T> target{makeUniqueName(), &m_properties};
    IfApplier<T> applier(*this, target);
    // A list of {"Case", "Value"} / {"Else"} options, or the short form, whose own "Value" and
    // "Else" give the two choices.
    const bool isList =
        condition.getElements([&](const ScriptRef& option) { applier.readOption(option[L"Case"], option); });
    if (!isList) {
        applier.readOption(condition, value);
    }
    applier.apply();
    ScriptContextOnChangedConnection connection = connect(applier);
    applier.connect(connection);
    m_applierConnections.push_back(std::move(connection));
    return target;
}

template <bool Neutral>
ScriptContextPropertyKey<bool> ScriptContext::makeAndOr(const ScriptRef& operands) {
    const Key<bool> target = newAnonymousBool();
    ArrayKey<bool> keys = makeArrayKey<bool>(operands);
    AndOrApplier<Neutral> applier(*this, keys, target);
    applier.apply();
    m_applierConnections.push_back(connectArray<bool>(applier, keys));
    return target;
}

}  // namespace Ui
