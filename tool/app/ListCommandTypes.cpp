#include "tool/app/ListCommandTypes.h"

#include "tool/app/OperationType.h"

namespace ostrel {

namespace {

using Use = CListFileCheck::Use;

// Boot and load images may come from the tool's own resources; "init" reads a memory script;
// "log" keeps its ranges in a file that need not exist yet; "pull" and "read" write what they read
// from the chip.
constexpr CListFileCheck::TypeUse utpUpdateTypes[] = {
    {L"push", Use::send},  {L"pull", Use::write}, {L"boot", Use::image}, {L"init", Use::script},
    {L"load", Use::image}, {L"read", Use::write}, {L"log", Use::write},  {L"drop", Use::none},
    {L"find", Use::none},  {L"jump", Use::none},  {L"reset", Use::none}, {L"burn", Use::none},
    {L"show", Use::none},  {L"format", Use::none}, {nullptr, Use::none},
};

// "push", "pull" and "drop" are taken and do nothing here.
constexpr CListFileCheck::TypeUse ktUpdateTypes[] = {
    {L"boot", Use::image},  {L"init", Use::script}, {L"load", Use::image}, {L"program", Use::send},
    {L"rklCmd", Use::none}, {L"jump", Use::none},   {L"find", Use::none},  {L"show", Use::none},
    {L"format", Use::none}, {L"push", Use::none},   {L"pull", Use::none},  {L"drop", Use::none},
    {nullptr, Use::none},
};

constexpr CListFileCheck::TypeUse noTypes[] = {{nullptr, Use::none}};

struct Identified {
    int state;
    int by;  // the state whose entry identifies it
};

// The update over the updater tells a chip's recovery, ROM, updater and user storage by their
// ids; a finished device by its class.
constexpr Identified utpUpdateStates[] = {
    {UCL::stateRecovery, UCL::stateRecovery},
    {UCL::stateBootStrap, UCL::stateBootStrap},
    {UCL::stateUpdater, UCL::stateUpdater},
    {UCL::stateUserMsc, UCL::stateUserMsc},
};

// The ROM load knows only the ROM by its ids, and asks it whether a kernel runs.
constexpr Identified ktUpdateStates[] = {
    {UCL::stateBootStrap, UCL::stateBootStrap},
    {UCL::stateRamKernel, UCL::stateBootStrap},
    {UCL::stateUnknown, UCL::stateBootStrap},
};

template <std::size_t N>
std::optional<int> identifiedBy(const Identified (&table)[N], int state) {
    for (const Identified& entry : table) {
        if (entry.state == state) return entry.by;
    }
    return std::nullopt;
}

}  // namespace

const CListFileCheck::TypeUse* listCommandTypes(int operationType) {
    switch (operationType) {
    case opUtpUpdate: return utpUpdateTypes;
    case opKtUpdate: return ktUpdateTypes;
    default: return noTypes;
    }
}

std::optional<UCL::Command> firstUnknownCommand(const UCL::List& list, int operationType) {
    const CListFileCheck types(listCommandTypes(operationType));
    for (std::size_t i = 0; i < list.GetCommandCount(); ++i) {
        const UCL::Command command = *list.GetCommand(i);
        if (!types.Find(command.GetType()))
            return command;
    }
    return std::nullopt;
}

std::optional<int> identifyingState(int operationType, int state) {
    switch (operationType) {
    case opUtpUpdate: return identifiedBy(utpUpdateStates, state);
    case opKtUpdate: return identifiedBy(ktUpdateStates, state);
    default: return std::nullopt;
    }
}

}  // namespace ostrel
