Pi := 3;
Digits := 20;
det := 1;
adjoint := 2;
