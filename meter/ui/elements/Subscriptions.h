#pragma once
// One subscription that runs a member operation of an element when any of several properties
// changes (or several of them within one freeze: the operation then runs once). The element keeps
// the connection as a field, so the subscription ends with it.

#include <boost/bind/bind.hpp>

#include "meter/ui/ScriptContext.h"
#include "meter/ui/ScriptContextOnChangedConnection.h"

namespace Ui {

template <class Element, class Handler, class... Keys>
ScriptContextOnChangedConnection subscribe(ScriptContext& context, Element* element,
                                           Handler handler, const Keys&... keys) {
    ScriptContextOnChangedConnection connection = context.connect(boost::bind(handler, element));
    (context.addListener(connection, keys), ...);
    return connection;
}

}  // namespace Ui
