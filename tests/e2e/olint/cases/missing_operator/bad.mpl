a:=b c;
