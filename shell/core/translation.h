// The shell's own texts (dialog buttons, notification actions, the stopped
// page, errors it reports) in the desktop's language: gettext, domain
// "tallyglass", catalogues compiled from po/ by the build.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tg {

inline constexpr const char* kTextDomain = "tallyglass";

// The folder the catalogues are read from: the first candidate that holds
// any (<folder>/<lang>/LC_MESSAGES/tallyglass.mo, as `holds` tells), else
// the last one.
std::string pick_locale_dir(const std::vector<std::string>& candidates,
                            const std::function<bool(const std::string&)>& holds);

// Binds the text domain once, before any text is asked for: the build's own
// catalogues beside the program (build/locale for build/tallyglass and its
// test twin in build/test-shell), else the installed ones.
void start_translations();

// The text in the desktop's language, or the English msgid itself.
const char* tr(const char* msgid);

}  // namespace tg
