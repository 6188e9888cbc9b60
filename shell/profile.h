// The user's profile as WebKit sees it: the folders the page's storage lives
// in, and the build the last run settled on (kept beside that storage, so
// clearing the one clears the other). Shared with the dashboard bench's floor
// host, which opens a profile the shell seeded.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace tg {

// A new web context whose local storage and caches persist in the profile.
WebKitWebContext* create_web_context();

// The lock file that keeps a second process off the profile.
std::string instance_lock_file();

// The file naming the remembered build.
std::string start_build_file();

// Its text, or "" when nothing is remembered.
std::string read_start_build();

}  // namespace tg
