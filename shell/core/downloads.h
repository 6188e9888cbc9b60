// Where a file the page downloads is saved.
#pragma once

#include <functional>
#include <string>

#include "result.h"

namespace tg {

// A file name safe to create inside a folder: only the last path component
// of the page's suggestion, with no leading dots or control characters;
// "download" when nothing usable is left.
std::string safe_file_name(const std::string& suggested);

// The first of "name.ext", "name (1).ext", "name (2).ext", ... inside `folder`
// for which `exists` is false, so an earlier export is never overwritten.
std::string unique_download_path(const std::string& folder, const std::string& suggested,
                                 const std::function<bool(const std::string&)>& exists);

// The user's Downloads folder, or ~/Downloads where none is set up.
std::string downloads_folder();

// Shows the Downloads folder (made first if missing) in the desktop's file
// manager. Takes no path from anyone: only this one folder is ever opened.
// A failure says only why (the page says what failed before it).
Result<Unit> open_downloads_folder();

}  // namespace tg
