# A file written on the platform $1 holding worksheet links to the targets $2..., and a help
# topic whose name has a backslash.
platform=$1
shift
links=""
for target in "$@"; do links="$links{HYPERLNK 17 \"t\" 1 \"$target\" \"\" }"; done
cat <<END
{VERSION 3 0 "$platform" "3.0" }
{SECT 0 {PARA 0 "" 0 "" $links{HYPERLNK 17 "topic" 2 "sub\\\\x" "" }}}
END
