/*
 * Answers from the parameter store's hardware type on each call, keeping no copy.
 */
#include "meter/core/ServedHardware.h"

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"

bool isServedHardware() {
    const int hardware = ParameterStore::getInt(ParameterId::hardwareType, 0);
    return hardware == 2 || hardware == 3;
}
