#!/usr/bin/env bash
# One input gives one output wherever the system is installed: the installation tree is copied to
# places whose paths differ in length and in their letters (a path's hash as well as its length
# could move the heap), and the same statements, with collections between them so that freed
# blocks are reused, run from each copy, each from its own current folder and home.
#   install_path.sh TREE_DIR
set -u
tree=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
places=("$work/a" "$work/a_much_longer_directory_name_for_the_installation_tree/of/orvex"
        "$work/qz" "$work/other place" "$work/b1" "$work/kx9" "$work/pqr" "$work/mn")
for dir in "${places[@]}"; do
  mkdir -p "$dir/home"
  cp -R "$tree" "$dir/orvex"
done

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

first=${places[0]}
for dir in "${places[@]}"; do
  (cd "$dir/home" && env -u ORVEX HOME="$dir/home" "$dir/orvex/bin/orvex" -t <"$work/input" >"$dir/out" 2>&1
   echo $? >"$dir/status") &
done
wait
for dir in "${places[@]}"; do
  if [ "$(cat "$dir/status")" != 0 ]; then
    echo "orvex failed in $dir"; cat "$dir/out"; exit 1
  fi
done
if ! grep -q 'a^4' "$first/out"; then
  echo "no expansion in the output:"; cat "$first/out"; exit 1
fi
for dir in "${places[@]:1}"; do
  diff "$first/out" "$dir/out" || { echo "the output depends on the installation path ($dir)"; exit 1; }
done
