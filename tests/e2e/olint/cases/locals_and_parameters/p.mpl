f := proc(x, y)
  local unused, read_only, written;
  written := 1;
  implicit := read_only;
  implicit;
  x
end;
g := proc(x)
  nargs, args[1]
end;
