// Paste Topic, Print Topic and Printer Setup, and the printer table.
#include "commands.h"

void PasteTopicCommand(HWND, UINT) {}
void PrintTopicCommand(HWND, UINT) {}
void PrinterSetupCommand(HWND, UINT) {}
void OnWinIniChange(HWND) {}
