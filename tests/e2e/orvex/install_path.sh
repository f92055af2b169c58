#!/usr/bin/env bash
# One input gives one output wherever the system is installed: the installation tree is copied to
# two places whose paths differ in length, and the same statements, with collections between them
# so that freed blocks are reused, run from each copy.
#   install_path.sh TREE_DIR
set -u
tree=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
short="$work/a"
long="$work/a_much_longer_directory_name_for_the_installation_tree/of/orvex"
mkdir -p "$short" "$long"
cp -R "$tree" "$short/orvex"
cp -R "$tree" "$long/orvex"

# Expansions, lists and strings of many sizes, a collection every fifth statement, and the same
# expansion asked for again and again: its terms print in address order.
for i in $(seq 1 240); do
  if ((i % 17 == 0)); then echo 'expand((a+b-c)^4);'
  elif ((i % 5 == 0)); then echo 'gc():'
  elif ((i % 3 == 0)); then echo "s$i := cat(\"x\", $i):"
  elif ((i % 3 == 1)); then echo "t$i := [seq(k^2+k*y$((i % 5)), k=1..$((3 * i)))]:"
  else echo "u$i := expand((a+$i*b+c)^$((3 + i % 5))*(c-d$((i % 3)))):"
  fi
done >"$work/input"

status=0
for dir in "$short" "$long"; do
  (cd "$work" && env -u ORVEX HOME="$work" "$dir/orvex/bin/orvex" -t <input >"$dir/out" 2>&1) || status=1
done
if [ $status -ne 0 ]; then
  echo "orvex failed"; cat "$short/out"; exit 1
fi
if ! grep -q 'a^4' "$short/out"; then
  echo "no expansion in the output:"; cat "$short/out"; exit 1
fi
diff "$short/out" "$long/out" || { echo "the output depends on the installation path"; exit 1; }
