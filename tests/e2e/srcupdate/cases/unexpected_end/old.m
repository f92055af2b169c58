x := rgf_seq(a);
y := 1 +
