x = 1;
y = 2;
seq(i^2, j = 1..3);
for i to 3 do
  seq(i, i = 1..3)
od;
