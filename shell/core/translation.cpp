/*
 * Points gettext at the folder holding the shell's catalogues and looks texts up there.
 * start_translations sets the locale and gathers candidate folders, pick_locale_dir chooses one,
 * and tr reads from the domain bound to it, so start_translations has to run first.
 */
#include "translation.h"

#include <libintl.h>

#include <clocale>
#include <filesystem>
#include <system_error>

#ifndef TG_LOCALEDIR
#define TG_LOCALEDIR "/usr/share/locale"
#endif

namespace tg {

std::string pick_locale_dir(const std::vector<std::string>& candidates,
                            const std::function<bool(const std::string&)>& holds) {
  for (const std::string& dir : candidates) {
    if (holds(dir)) return dir;
  }
  return candidates.empty() ? std::string() : candidates.back();
}

void start_translations() {
  namespace fs = std::filesystem;
  // Without this the process stays in the "C" locale, where gettext translates nothing.
  std::setlocale(LC_ALL, "");
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  std::vector<std::string> candidates;
  if (!ec) {
    // For /x/build/test-shell/prog these are /x/build/test-shell/locale, then /x/build/locale.
    candidates.push_back((exe.parent_path() / "locale").string());
    candidates.push_back((exe.parent_path().parent_path() / "locale").string());
  }
  candidates.emplace_back(TG_LOCALEDIR);
  // Every language the build makes has German among them; one file tells.
  const std::string dir = pick_locale_dir(candidates, [](const std::string& d) {
    // With an error code, an unreadable folder counts as no match instead of throwing.
    std::error_code missing;
    return fs::is_regular_file(fs::path(d) / "de" / "LC_MESSAGES" / "tallyglass.mo", missing);
  });
  bindtextdomain(kTextDomain, dir.c_str());
  bind_textdomain_codeset(kTextDomain, "UTF-8");
}

const char* tr(const char* msgid) { return dgettext(kTextDomain, msgid); }

}  // namespace tg
