// SPDX-License-Identifier: MIT
// The start screen of a window with no database open and no topic shown.
#pragma once

#include "platform/user/user.h"

// Paints the start screen when no database is open; false otherwise (nothing painted).
bool PaintStartScreen(HWND window);
