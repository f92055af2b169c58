a:=b
c;
