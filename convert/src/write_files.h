// Writing the files of an export below one folder, each atomically, stopping at the first
// failure.
#pragma once

#include <string>

#include "convert/site.h"

namespace convert {

// Makes the folder and every folder above it that is missing; 0 or an errno value.
int MakeFolders(const std::string& path);

struct FileWriter {
  std::string root;
  WriteResult result;
  // False once a write has failed; the failure is kept in `result`.
  bool Write(const std::string& relative, const std::string& bytes);
};

}  // namespace convert
