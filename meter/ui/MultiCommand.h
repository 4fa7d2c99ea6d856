#pragma once
// The callable of a command that runs several commands: those of a Command[] array key, read
// afresh at each run and run in index order (their visibility is not consulted).

#include "meter/ui/ScriptCommand.h"
#include "meter/ui/ScriptContextArrayPropertyKey.h"

namespace Ui {

class ScriptContext;

namespace ScriptTypes {

class MultiCommand {
public:
    MultiCommand(ScriptContext* context, ScriptContextArrayPropertyKey<ScriptCommand> commands)
        : m_context(context), m_commands(std::move(commands)) {}

    void operator()() const;

private:
    ScriptContext* m_context;
    ScriptContextArrayPropertyKey<ScriptCommand> m_commands;
};

}  // namespace ScriptTypes
}  // namespace Ui
