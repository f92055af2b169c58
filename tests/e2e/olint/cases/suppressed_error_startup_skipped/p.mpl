f := proc()
  local unused, a;
  a := 1;
  a
end;
