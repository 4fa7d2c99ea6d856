#pragma once
// A short-lived read view over an array key: made for one use, read, dropped. Over a whole-list
// property it points at that property's vector (no copy), so it must not outlive a change of
// that property; over element keys it reads each element's property at the time of access.

#include <boost/container/vector.hpp>
#include <boost/iterator/iterator_facade.hpp>
#include <boost/variant.hpp>

#include "meter/ui/ScriptContextArrayPropertyKey.h"
#include "meter/ui/ScriptError.h"
#include "meter/ui/ScriptPropertySet.h"
#include "platform/kernel/Debug.h"

namespace Ui {

template <class T>
class ScriptContextArrayProperty;

template <class T>
class ScriptContextArrayPropertyIterator
    : public boost::iterator_facade<ScriptContextArrayPropertyIterator<T>, const T,
                                    boost::random_access_traversal_tag, const T&, int> {
public:
    ScriptContextArrayPropertyIterator() = default;
    ScriptContextArrayPropertyIterator(int index, const ScriptContextArrayProperty<T>* view)
        : m_index(index), m_view(view) {}

private:
    friend class boost::iterator_core_access;

    const T& dereference() const { return (*m_view)[m_index]; }
    bool equal(const ScriptContextArrayPropertyIterator& other) const { return m_index == other.m_index; }
    void increment() { ++m_index; }
    void decrement() { --m_index; }
    void advance(int n) { m_index += n; }
    int distance_to(const ScriptContextArrayPropertyIterator& other) const { return other.m_index - m_index; }

    int m_index = 0;
    const ScriptContextArrayProperty<T>* m_view = nullptr;
};

template <class T>
class ScriptContextArrayProperty {
public:
    using iterator = ScriptContextArrayPropertyIterator<T>;
    using const_iterator = iterator;

    explicit ScriptContextArrayProperty(const ScriptContextArrayPropertyKey<T>& key) {
        boost::apply_visitor(Initialize{*this}, key);
    }

    iterator begin() const { return iterator(0, this); }
    iterator end() const { return iterator(m_size, this); }
    int size() const { return m_size; }

    // Element `at`, read now. An index outside 0 .. size - 1 (it may come from a property that a
    // screen sets) is a script error instead of a read past the list.
    const T& operator[](int at) const {
        if (at < 0 || at >= m_size) {
            NKDbgPrintfW(L"UiScript: Index %d out of range (%d elements)\r\n", at, m_size);
            throw ScriptError("Index out of range");
        }
        return boost::apply_visitor(Dereference{at}, m_elements);
    }

private:
    using WholeList = const boost::container::vector<T>*;
    using ElementKeys = boost::container::vector<ScriptContextPropertyKey<T>>;

    struct Initialize {
        using result_type = void;
        ScriptContextArrayProperty& view;

        void operator()(const ScriptContextPropertyKey<boost::container::vector<T>>& key) const {
            const boost::container::vector<T>* list = key.propertySet->findProperty(key);
            view.m_elements = list;
            view.m_size = list ? static_cast<int>(list->size()) : 0;
        }
        void operator()(const ElementKeys& keys) const {
            view.m_elements = keys;
            view.m_size = static_cast<int>(keys.size());
        }
    };

    struct Dereference {
        using result_type = const T&;
        int at;

        const T& operator()(WholeList list) const { return (*list)[static_cast<std::size_t>(at)]; }
        const T& operator()(const ElementKeys& keys) const {
            const ScriptContextPropertyKey<T>& key = keys[static_cast<std::size_t>(at)];
            return *key.propertySet->findProperty(key);
        }
    };

    boost::variant<WholeList, ElementKeys> m_elements;
    int m_size = 0;
};

}  // namespace Ui
