// The Paste Mode and Right Mouse Button dialogs, Save Options and About.
#include "commands.h"

void AboutCommand(HWND, UINT) {}
void PasteModeCommand(HWND, UINT) {}
void RightButtonCommand(HWND, UINT) {}
void SaveOptionsCommand(HWND, UINT) {}
