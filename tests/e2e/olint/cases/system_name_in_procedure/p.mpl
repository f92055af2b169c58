f := proc(x)
  Pi := 3;
  Digits := 20;
  x
end;
