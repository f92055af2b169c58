# Writes small AFM files: every character 500 units wide, the box -200 to 800.
mkdir -p tree/afm
for name in "$@"; do
  {
    printf 'StartFontMetrics 4.1\nFontName Test-%s\nItalicAngle 0\nFontBBox 0 -200 1000 800\n' "$name"
    printf 'UnderlinePosition -100\nUnderlineThickness 50\nStartCharMetrics 95\n'
    for c in $(seq 32 126); do printf 'C %d ; WX 500 ; N c%d ;\n' "$c" "$c"; done
    printf 'EndCharMetrics\nEndFontMetrics\n'
  } >"tree/afm/$name"
done
