for i from 1 from 2 to 3 do od;
g := 1;
