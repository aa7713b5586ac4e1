#!/bin/sh
# Includes go one way: programs -> platform/ -> font/ -> text/. Only
# platform/ includes SDL, termios or terminal headers, and only pages/
# cairo and libpaper. Prints every include that breaks this and fails.
cd "$1" || exit 2
bad=0
check() {  # check FOLDERS... -- PATTERN WHAT
    folders=""
    while [ "$1" != "--" ]; do folders="$folders $1"; shift; done
    shift
    hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*$1" $folders 2>/dev/null)
    if [ -n "$hits" ]; then
        printf '%s:\n%s\n' "$2" "$hits"
        bad=1
    fi
}
check text -- '"(font|platform|editor|fontedit|print|pages|web)/' "text/ reaches up a layer"
check font -- '"(platform|editor|fontedit|print|pages|web)/' "font/ reaches up a layer"
check platform -- '"(editor|fontedit|print|pages|web)/' "platform/ includes a program's folder"
check text font editor fontedit print pages web -- '[<"](SDL|termios|sys/ioctl)' "a machine header outside platform/"
check text font editor fontedit print platform tools fuzz web -- '[<"](cairo|paper\.h)' "cairo or libpaper outside pages/"
exit $bad
