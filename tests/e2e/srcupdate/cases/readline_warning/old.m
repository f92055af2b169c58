s := readline(f);
readline;
