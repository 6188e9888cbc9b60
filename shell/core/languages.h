// The desktop's languages as the web view is told them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tg {

// GLib's language names (g_get_language_names(): from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG, most wanted first, each with its less specific forms,
// "C" last) as the tags a page reads from navigator.languages: the codeset
// and modifier dropped ("de_AT.UTF-8@euro" is "de-AT"), "C" and "POSIX" left
// out, each tag once, in order. Empty when only "C" is named.
std::vector<std::string> web_languages(const std::vector<std::string_view>& names);

}  // namespace tg
