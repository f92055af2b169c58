fopen := 1;
