#pragma once

namespace Ui {

// Copies the program's start-up picture (bitmap 101, 320 x 240) onto the whole screen.
void showStartupPicture();

}  // namespace Ui
