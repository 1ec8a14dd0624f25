// The file:// URI of a path, as a desktop's drag source lists it.
#pragma once

#include <filesystem>
#include <string>

#include <glib.h>

namespace nimbra::test {

inline std::string file_uri(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text(uri);
  g_free(uri);
  return text;
}

}  // namespace nimbra::test
