#pragma once
// The head's last answers to the diagnostic queries (AmManager::requestDiagnostics).

#include <cstdint>

struct DiagnosticReplies {
    std::int32_t sr = 0;
    double sa = 0.0;
    std::int32_t ad = 0;
};
