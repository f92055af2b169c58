for i to 3 do
  for i to 2 do print(i) od
od;
