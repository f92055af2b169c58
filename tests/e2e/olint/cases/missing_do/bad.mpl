for i from 1 to n
  s := s + i
od;
