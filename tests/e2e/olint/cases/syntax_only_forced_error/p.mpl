f := proc()
  local unused;
  1 := 2
end;
g := proc() local a; 3 end;
