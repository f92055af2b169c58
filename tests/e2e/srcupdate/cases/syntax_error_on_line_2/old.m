x := rgf_seq(a);
y := := 2;
