#pragma once
// The value of a "Command" property: one entry of a menu, a menu bar or a list. Its caption is a
// text, an icon, or the key of a String property whose current text is shown; its visibility is
// a literal or the key of a Bool property. Commands are copyable values; elements run a copy of
// the command they read.

#include <string>

#include <boost/function.hpp>
#include <boost/variant.hpp>

#include "meter/ui/IconId.h"
#include "meter/ui/ScriptContextPropertyKey.h"
#include "meter/ui/UiString.h"

namespace Ui {

// The callable of a command that does nothing.
struct DoNothing {
    void operator()() const {}
};

class ScriptCommand {
public:
    using Caption = boost::variant<std::wstring, IconId, ScriptContextPropertyKey<UiString>>;
    using Visibility = boost::variant<bool, ScriptContextPropertyKey<bool>>;
    using Function = boost::function<void()>;
    // What a caption shows now: a text (a bound caption's current text) or an icon.
    using ShownCaption = boost::variant<std::wstring, IconId>;

    // An empty text caption, a callable that does nothing, both flags false, invisible.
    ScriptCommand();
    // Visible, not a sub-menu; the screens' commands carry their own flag.
    ScriptCommand(Caption caption, bool flag, Function function);
    // The script parser's form: flag false, visibility bound to a Bool property.
    ScriptCommand(Caption caption, bool flag, Function function, bool isSubMenu,
                  ScriptContextPropertyKey<bool> visibility);
    // Both flags false, visible.
    static ScriptCommand constructWithFunction(Caption caption, Function function);

    const Caption& caption() const { return m_caption; }
    ShownCaption shownCaption() const;
    bool flag() const { return m_flag; }
    bool isSubMenu() const { return m_isSubMenu; }
    const Visibility& visibility() const { return m_isVisible; }
    // The literal visibility, or the current value of its Bool property.
    bool isVisible() const;

    // Calls the callable once (a cleared command does nothing).
    void run() const;
    void clearFunction() { m_function.clear(); }

private:
    Caption m_caption;
    Function m_function;
    bool m_flag = false;
    bool m_isSubMenu = false;
    Visibility m_isVisible;
};

}  // namespace Ui
