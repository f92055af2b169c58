f := proc(x)
  global declared;
  declared := x;
  counter := counter + 1;
  total + x
end;
