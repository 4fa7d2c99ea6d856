#pragma once
// Loki's functor for the device layer's callbacks. Its functors are built on the plain heap, not on
// Loki's small-object allocator, whose single-threaded default is not safe for functors copied on
// one thread and called or freed on another (the device manager does both).

#ifndef LOKI_FUNCTOR_IS_NOT_A_SMALLOBJECT
#define LOKI_FUNCTOR_IS_NOT_A_SMALLOBJECT
#endif
#include <loki/Functor.h>
