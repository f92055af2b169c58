x := 1;
fi;
