# Shared by tests that run a program as a Japanese desktop does (sourced):
# the locale ja_JP.UTF-8, built once with localedef into a folder of the
# build's own, so that nothing of the machine's changes.

# Builds ja_JP.UTF-8 into FOLDER unless it is there, and exports LOCPATH and
# LANG for it (LC_ALL and LANGUAGE unset).  Status 1 without localedef or
# Debian's locale sources (locales).
use_japanese_locale() {
  local folder=$1 building
  if [[ ! -d $folder/ja_JP.UTF-8 ]]; then
    command -v localedef >/dev/null && [[ -f /usr/share/i18n/locales/ja_JP ]] || return 1
    mkdir -p "$folder"
    # Built aside and renamed, so that tests that build it at once never
    # read half of it.
    building=$(mktemp -d "$folder/building.XXXXXX")
    localedef -i ja_JP -f UTF-8 "$building/ja_JP.UTF-8" >/dev/null 2>&1 || { rm -rf "$building"; return 1; }
    mv -T "$building/ja_JP.UTF-8" "$folder/ja_JP.UTF-8" 2>/dev/null || true
    rm -rf "$building"
  fi
  export LOCPATH=$folder LANG=ja_JP.UTF-8
  unset LC_ALL LANGUAGE
}
