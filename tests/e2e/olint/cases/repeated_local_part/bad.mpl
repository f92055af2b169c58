f := proc() local a; local b; a end;
g := 1;
