for i to 3 do
  x := i;
fi;
