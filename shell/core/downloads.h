// Where a file the page downloads is saved.
#pragma once

#include <functional>
#include <string>

namespace tg {

// A file name safe to create inside a folder: only the last path component
// of the page's suggestion, with no leading dots or control characters;
// "download" when nothing usable is left.
std::string safe_file_name(const std::string& suggested);

// The first of "name.ext", "name (1).ext", "name (2).ext", ... inside `folder`
// for which `exists` is false, so an earlier export is never overwritten.
std::string unique_download_path(const std::string& folder, const std::string& suggested,
                                 const std::function<bool(const std::string&)>& exists);

}  // namespace tg
