// SPDX-License-Identifier: MIT
// Where the viewer looks for help when HELPFILES is not set.
#pragma once

#include <string>

// The folders of installed help, ':' separated, first found first: $XDG_DATA_HOME/tarnview
// (~/.local/share/tarnview), tarnview under each folder of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), the install prefix's share/tarnview, share/tarnview beside the
// program's own bin folder (so a program installed under any prefix finds its help), and, for a
// program run from its build tree, the build tree's bundled help. Each folder is named once.
std::string InstalledHelpFolders();

// The bundled help's file name, looked for in InstalledHelpFolders() when Help finds no
// "Tarnview" topic among the open databases ("tarnview.hlp").
extern const char* BundledHelpFile;

// HELPFILES as it is set (even empty), or InstalledHelpFolders() when it is not set at all.
std::string HelpFilesValue();
