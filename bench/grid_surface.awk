# The benchmarks' surface as a plotgen description: z = sin(3x) cos(3y) on an n x n grid over
# the unit square, in patch style.   awk -v n=100 -f bench/grid_surface.awk
BEGIN {
  printf "header dim=3\nplot box=0,1,0,1,-1,1 style=2\nframe box=0,1,0,1,-1,1\n"
  printf "grid box=0,1,0,1,-1,1 m=%d n=%d values=", n, n
  for (i = 0; i < n; i++) for (j = 0; j < n; j++) {
    x = i / (n - 1); y = j / (n - 1)
    printf "%s%.6f", (i + j > 0 ? "," : ""), sin(3 * x) * cos(3 * y)
  }
  printf "\n"
}
