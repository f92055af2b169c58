f := proc(x) local y; y := x^2 + 1; y end;
f(3);
