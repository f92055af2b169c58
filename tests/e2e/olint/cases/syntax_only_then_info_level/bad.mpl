a b;
