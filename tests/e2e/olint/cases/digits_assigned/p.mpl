Digits := 20;
printlevel := 0;
