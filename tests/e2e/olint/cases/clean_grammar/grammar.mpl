# a comment line
!ls -l
f := proc(x::integer, y)
  local a, b;
  global g;
  options remember, `Copyright`;
  description "adds", "things";
  a := x + y * 2 - 3 / 4;
  b := -a^2 + x**3 + a @@ 2 + (a @ b)(x);
  if a < b then a elif a = b then b else 0 fi;
  for i from 1 by 2 to 10 while i <> 5 do a := a + i od;
  for j in [1, 2, 3] while j > 0 do b := b.j od;
  for k to 3 do od;
  while a > 0 do a := a - 1 od;
  do break od;
  in [1] do next od;
  g := {a, b} union {1} minus {2} intersect {3};
  a := x mod 3;
  a := not a and b or c;
  a := x $ 3, $ 4;
  a := 1 .. 10;
  a := n!;
  a := &op x;
  a := x &op y &op z;
  a := &op();
  a := x &* y;
  a := &*(x);
  a := x::integer;
  a := 'x + 1';
  a := <1, 2 .. 3>;
  a := %1;
  a := [];
  a := {};
  a := T[1, 2][3];
  a := "str"[1];
  a := p.q.(r, s).1."t";
  a := 1.5, .05, 2e, 1.5e3, 3., .5e2, 1e-5, 12345678901234567890;
  a := x -> x^2;
  a := (x, y) -> x + y;
  a := () -> 1;
  a := x -> if x > 0 then x else -x fi;
  a := (* 1, 2 *);
  a := (| 1, 2 |);
  a := x <= y, x >= y, x <> y;
  a := `if`;
  a := "a ""quoted"" string with \" escape \n";
  a := `a``b`;
  read "file";
  save a, b, "file";
  RETURN(a);
  ;
  quit
end:
g := proc() end;
h := x -> x;
a := bb\
cc;
quit
