// SPDX-License-Identifier: MIT
// Running one of the module's modal dialogs over the main window.
#pragma once

#include "platform/kernel/module.h"
#include "platform/user/user.h"

// The dialog's result, as DialogBox gives it (-1 when the template is missing).
inline int RunModalDialog(HWND window, const char* templateName, DLGPROC procedure) {
  HINSTANCE instance = GetWindowInstance(window);
  auto instanceProcedure = MakeProcInstance(procedure, instance);
  int result = DialogBox(instance, templateName, window, instanceProcedure);
  FreeProcInstance(instanceProcedure);
  return result;
}
