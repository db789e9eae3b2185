// The program's resources: the menu "MainMenu", the accelerator table "KVXAccel", the
// icon "WinTarnview" and the dialogs, found by name through the instance they are
// registered under.
#pragma once

#include <platform/user.h>

namespace resources {

const ResourceTable& Program();

}  // namespace resources
