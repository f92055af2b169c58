macro(f = g);
f(x);
macro(f = f);
f(y);
macro(h = k);
macro(h = m);
macro(sin = s);
macro(v = 1);
for v to 3 do od;
