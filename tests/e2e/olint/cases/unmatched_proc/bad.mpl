f := proc(x)
  if x > 0 then
    x := 1;
end;
