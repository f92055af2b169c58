outer := proc(a)
  local b;
  b := proc() a + c end;
  if b() < 0 then ERROR("negative", a) fi;
  map(sin, [a]);
  b()
end;
