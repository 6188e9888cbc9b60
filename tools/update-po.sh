#!/usr/bin/env bash
# The shell's translations (po/): the template from the sources, the desktop
# entry and the AppStream file, and each language's catalogue merged with it.
#   tools/update-po.sh          rewrite po/tallyglass.pot and merge it into every po/<lang>.po
#   tools/update-po.sh --check  fail when the template is out of date, or a catalogue lacks a
#                               text, holds one the template lacks, or has one fuzzy or untranslated
set -euo pipefail
cd "$(dirname "$0")/.."

template() {
  xgettext --from-code=UTF-8 --language=C++ --keyword=tr --add-comments=TRANSLATORS: \
    --package-name=tallyglass --msgid-bugs-address=dev@tallyglass.org --sort-by-file \
    -o "$1" shell/*.cpp shell/core/*.cpp
  xgettext --from-code=UTF-8 --join-existing --sort-by-file -o "$1" \
    packaging/org.tallyglass.tallyglass.dev.desktop packaging/org.tallyglass.tallyglass.dev.metainfo.xml
}
msgids() { msgcat --no-location --sort-output --no-wrap "$1" | grep -E '^msgid ' ; }

if [ "${1:-}" != "--check" ]; then
  template po/tallyglass.pot
  for lang in $(cat po/LINGUAS); do
    msgmerge --quiet --update --backup=none --no-fuzzy-matching po/"$lang".po po/tallyglass.pot
  done
  exit 0
fi

fail=0
fresh=$(mktemp)
trap 'rm -f "$fresh"' EXIT
template "$fresh"
if ! diff <(msgids "$fresh") <(msgids po/tallyglass.pot) >/dev/null; then
  echo "po/tallyglass.pot is out of date: run tools/update-po.sh" >&2
  fail=1
fi
for lang in $(cat po/LINGUAS); do
  po=po/$lang.po
  msgfmt --check --output-file=/dev/null "$po" || fail=1
  if ! diff <(msgids "$po") <(msgids po/tallyglass.pot) >/dev/null; then
    echo "$po: its texts differ from po/tallyglass.pot: run tools/update-po.sh" >&2
    fail=1
  fi
  left=$(msgattrib --only-fuzzy --no-obsolete "$po"; msgattrib --untranslated --no-obsolete "$po")
  if [ -n "$left" ]; then
    echo "$po: fuzzy or untranslated texts:" >&2
    echo "$left" >&2
    fail=1
  fi
done
[ "$fail" -eq 0 ] && echo "po: $(wc -w <po/LINGUAS) catalogues complete and current"
exit "$fail"
