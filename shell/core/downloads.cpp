#include "downloads.h"

namespace tg {

std::string safe_file_name(const std::string& suggested) {
  std::string name = suggested;
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string clean;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
  }
  size_t first = clean.find_first_not_of(". ");
  clean = first == std::string::npos ? std::string() : clean.substr(first);
  return clean.empty() ? "download" : clean;
}

std::string unique_download_path(const std::string& folder, const std::string& suggested,
                                 const std::function<bool(const std::string&)>& exists) {
  std::string name = safe_file_name(suggested);
  size_t dot = name.find_last_of('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";

  std::string path = base + name;
  for (int n = 1; exists(path); ++n) path = base + stem + " (" + std::to_string(n) + ")" + ext;
  return path;
}

}  // namespace tg
