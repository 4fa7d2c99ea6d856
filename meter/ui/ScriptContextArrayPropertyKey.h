#pragma once
// What an element keeps for a list-valued property: either the key of one T[] property holding
// the whole list (a binding or a resource), or one key per element, each a property of its own.

#include <boost/container/vector.hpp>
#include <boost/variant.hpp>

#include "meter/ui/ScriptContextPropertyKey.h"

namespace Ui {

template <class T>
using ScriptContextArrayPropertyKey =
    boost::variant<ScriptContextPropertyKey<boost::container::vector<T>>,
                   boost::container::vector<ScriptContextPropertyKey<T>>>;

}  // namespace Ui
