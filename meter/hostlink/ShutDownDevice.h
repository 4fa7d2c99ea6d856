#pragma once
// Switches the meter off through the board: the callback of the host's delayed "SD".

void shutDownDevice();
