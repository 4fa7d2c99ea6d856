#pragma once
// How Brain prepares a new log from what the head and the statistics say when it starts: the
// header, the columns, and how the statistics values are written. Main thread.

#include <string>

#include "meter/app/BrainCalculations.h"
#include "meter/head/AmManager.h"
#include "meter/log/LogDescriptor.h"
#include "meter/log/LogFormat.h"
#include "meter/log/LogHeader.h"
#include "meter/log/LogSettings.h"

namespace BrainLogging {

// The persistent logging settings (parameters 28 to 34) in a fresh record.
LogSettings loadSettings();
void storeSettings(const LogSettings& settings);

// `calculations` is null while no measurement runs.
LogHeaderFacts headerFacts(const AmManager& head, const BrainCalculations* calculations,
                           const std::wstring& notes);
// The descriptor of a log that goes to `filePath`.
LogDescriptor descriptor(const AmManager& head, const BrainCalculations* calculations,
                         const std::wstring& filePath);
LogFormat::StatisticsFormat statisticsFormat(const AmManager& head,
                                             const BrainCalculations* calculations);

}  // namespace BrainLogging
