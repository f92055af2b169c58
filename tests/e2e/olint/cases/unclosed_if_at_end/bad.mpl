if a then
  b := 1;
