a := 2(x+1);
b := x(x+1);
c := f(x+1);
d := Pi(Pi+1);
