# Sourced by the end-to-end runners after a case has run in its work directory with
# actual.out, actual.err and actual_status: compares them and every expected.file.NAME with the
# case's expectations, prints what differs and exits 0 or 1.
failed=${screen_failed:-0}
compare() {  # compare EXPECTED ACTUAL LABEL
  if ! cmp -s "$1" "$2"; then
    echo "--- $3 differs (expected, then actual):"
    diff "$1" "$2" | head -40
    failed=1
  fi
}

[ -f expected.out ] || : >expected.out
[ -f expected.err ] || : >expected.err
compare expected.out actual.out "standard output"
compare expected.err actual.err "standard error"
expected_status=0
[ -f status ] && expected_status=$(cat status)
if [ "$actual_status" != "$expected_status" ]; then
  echo "--- exit status $actual_status, expected $expected_status"
  failed=1
fi
for expected in expected.file.*; do
  [ -e "$expected" ] || continue
  name=${expected#expected.file.}
  if [ ! -f "$name" ]; then
    echo "--- file $name was not written"
    failed=1
  else
    compare "$expected" "$name" "file $name"
  fi
done
exit $failed
