x := rgf_seq(a);
