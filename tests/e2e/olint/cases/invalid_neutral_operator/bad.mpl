a & b;
