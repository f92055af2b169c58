# Writes four damaged .m files into plain/ and the same four as the members of a library archive
# in archive/. Each is a top-level NAME ('I', length, text, value, then 'G' for no attributes)
# whose value breaks a rule the kernel relies on, though every byte of it is well formed:
#   t.m  t = a TABLE whose three operands are absent ('=GGG')
#   p.m  p = a PROC whose eight slots are 1 as body and empty sequences ('6"'), except the lexical
#        slot: a STRING ('Q)aaaaaaaaG'), whose text would be taken for references
#   s.m  s = a SERIES ('++') in the integer 2 ('""#') with the coefficients 1 ('"""') at the
#        exponents 0, 100000, 1, 2 ('""!', '"'"'++5', '"""', '""#'): not increasing
#   a.m  a = an array ('=', indexing function '6"', bounds 1 .. 1 as ';""""""') whose entry table
#        is a STRING instead of a HASHTAB
#   n.m  n = the name n itself ('%"nG'), which no assignment makes: assigning a name to itself
#        unassigns it
set -e
mkdir -p plain archive
printf 'OVR5\nI"t=GGGG\n' > plain/t.m
printf 'OVR5\nI"pR6"6"6"6""""6"6"Q)aaaaaaaaGG\n' > plain/p.m
printf 'OVR5\nI"s++""#"""""!""""'"'"'++5"""""""""""#G\n' > plain/s.m
printf 'OVR5\nI"a=6";""""""Q)aaaaaaaaGG\n' > plain/a.m
printf 'OVR5\nI"n%%"nGG\n' > plain/n.m

# The archive: orvex.lib holds the members one after the other; orvex.ind is one block of 4096
# bytes (so every member's home block is block 0) with one 64-byte slot per member: its name and
# a NUL, then its offset, length and time as 32-bit big-endian numbers, zeros up to 64 bytes.
be32() { printf "\\x$(printf %02x $(($1 >> 24 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 & 255)))"; }
: > archive/orvex.lib
: > archive/orvex.ind
for member in t p s a n; do
  offset=$(stat -c %s archive/orvex.lib)
  length=$(stat -c %s plain/$member.m)
  cat plain/$member.m >> archive/orvex.lib
  { printf '%s.m\0' $member; be32 "$offset"; be32 "$length"; be32 0; head -c 48 /dev/zero; } >> archive/orvex.ind
done
truncate -s 4096 archive/orvex.ind
