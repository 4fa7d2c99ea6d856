#include "langres/russian/Russian.h"

// Defined here, not inline, so that the library exports both members.
CRussian::CRussian() = default;

CRussian& CRussian::operator=(const CRussian&) {
    return *this;
}

std::int32_t nRussian = 0;

std::int32_t fnRussian() {
    return 42;
}
