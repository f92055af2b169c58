mylib := 1;
myfile := 2;
other := 3;
