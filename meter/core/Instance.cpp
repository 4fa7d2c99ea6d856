/*
 * Keeps one module handle for the program, null until set.
 */
#include "meter/core/Instance.h"

namespace {
HINSTANCE g_instance = nullptr;
}

void setInstanceHandle(HINSTANCE instance) { g_instance = instance; }

HINSTANCE instance() { return g_instance; }
