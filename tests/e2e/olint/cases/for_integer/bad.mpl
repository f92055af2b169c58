for 1 to 3 do od;
