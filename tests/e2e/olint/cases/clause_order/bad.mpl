from 1 for i to 3 do od;
