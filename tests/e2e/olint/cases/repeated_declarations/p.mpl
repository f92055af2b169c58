f := proc(a, a, a)
  a
end;
g := proc(x)
  local x, y, y;
  y := x;
  y
end;
