#!/usr/bin/env bash
# assetgen leaves a table that already holds its output as it is (time stamp
# included, so that nothing compiled from it is rebuilt) and rewrites one
# whose content changes.
#
#   unchanged_table_test.sh ASSETGEN
set -euo pipefail
assetgen=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
readonly old=946684800  # 2000-01-01, a time stamp no run writes

fail() { echo "FAIL: $*" >&2; exit 1; }
table() { "$assetgen" "$1" --out "$dir/$1.cc" "${@:2}"; }
stamp() { stat -c %Y "$dir/$1.cc"; }

printf 'body{}' >"$dir/a.css"
cp "$(dirname "$0")/../../icons/16x16.png" "$dir/16.png"
for kind in web icon; do
  if [ "$kind" = web ]; then args=(/a.css="$dir/a.css"); else args=("$dir/16.png"); fi
  table "$kind" "${args[@]}"
  touch -d "@$old" "$dir/$kind.cc"
  table "$kind" "${args[@]}"
  [ "$(stamp "$kind")" = "$old" ] || fail "the unchanged $kind table was rewritten"
done

cp "$dir/web.cc" "$dir/before.cc"
printf 'body{color:red}' >"$dir/a.css"
table web /a.css="$dir/a.css"
[ "$(stamp web)" != "$old" ] || fail "the web table was not rewritten after its input changed"
! cmp -s "$dir/web.cc" "$dir/before.cc" || fail "the rewritten web table holds the old content"
echo "ok"
