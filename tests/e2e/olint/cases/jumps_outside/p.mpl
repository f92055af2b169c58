break;
x := 1;
RETURN(2);
y;
f := proc(x)
  if x > 0 then RETURN(1) else ERROR("negative") fi;
  x
end;
g := proc(x)
  if x > 0 then RETURN(1) fi;
  for i to 3 do next; i od;
  x
end;
