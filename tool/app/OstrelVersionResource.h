#pragma once
// The tool's own version resource, produced when the tool is built.

#include "platform/desktop/VersionInfo.h"

platform::desktop::VersionResource ostrelVersionResource();
// Makes it the resource of the running executable.
void registerOstrelVersionResource();
