// SPDX-License-Identifier: MIT
// The databases of help files read as an export sees them, for `export` and its fuzz target.
#pragma once

#include <string>
#include <vector>

#include "convert/site.h"

// Reads every database of the files ("-": standard input) into the site, each hotspot
// resolved to the topic it leads to or marked as naming none. False when a file could not
// be opened (it was reported).
bool ReadSite(const std::vector<std::string>& paths, convert::Site* site);
