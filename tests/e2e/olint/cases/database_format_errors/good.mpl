f := proc(x) x end;
