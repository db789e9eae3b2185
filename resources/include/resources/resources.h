// SPDX-License-Identifier: MIT
// The program's resources: the menu "MainMenu", the accelerator tables "KVXAccel" and
// "KVXMatchAccel" (the keys of a find's matches, resources/key_table.h), the
// icon "WinTarnview" and the dialogs, found by name through the instance they are
// registered under.
#pragma once

#include <platform/user/user.h>

namespace resources {

const ResourceTable& Program();

}  // namespace resources
