f := proc(x:integer, y) x + y end;
g := f(1, 2);
