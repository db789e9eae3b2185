// Hotspots picked with the mouse and the Tab key, and the right mouse button.
#include "commands.h"

bool OnLeftButton(HWND, UINT, WPARAM, LPARAM) { return false; }
bool OnRightButton(HWND, WPARAM, LPARAM) { return false; }
bool OnHotspotKey(HWND, WPARAM) { return false; }
