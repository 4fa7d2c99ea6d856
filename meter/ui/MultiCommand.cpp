#include "meter/ui/MultiCommand.h"

#include <vector>

#include "meter/ui/ScriptContext.h"

namespace Ui::ScriptTypes {

void MultiCommand::operator()() const {
    // The commands are copied out before any runs: one of them may set the very property that
    // holds the list, which would leave a view over it pointing at a discarded vector.
    const ScriptContextArrayProperty<ScriptCommand> current = m_context->getArray(m_commands);
    const std::vector<ScriptCommand> commands(current.begin(), current.end());
    for (const ScriptCommand& command : commands) {
        command.run();
    }
}

}  // namespace Ui::ScriptTypes
