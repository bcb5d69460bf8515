# Source this file. with_wine_locale NAME COMMAND [ARGS...]: runs COMMAND
# with the Unix locale NAME.UTF-8 (en_US, ru_RU, …), made for it in a
# private folder: Wine takes the Windows locale and its ANSI code page from
# the Unix locale, and decodes the command line by its character set, so the
# locale must exist as UTF-8 even where the machine has not generated it.
with_wine_locale() {
    local name=$1 folder status=0
    shift
    folder=$(mktemp -d)
    localedef -i "$name" -f UTF-8 "$folder/$name.UTF-8" 2>/dev/null \
        || { echo "cannot make the locale $name.UTF-8" >&2; rm -rf "$folder"; return 1; }
    LOCPATH=$folder LC_ALL=$name.UTF-8 "$@" || status=$?
    rm -rf "$folder"
    return "$status"
}
