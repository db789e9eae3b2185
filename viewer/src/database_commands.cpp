// The Open, Close and List commands.
#include "commands.h"

void OpenCommand(HWND, UINT) {}
void CloseCommand(HWND, UINT) {}
void ListCommand(HWND, UINT) {}
