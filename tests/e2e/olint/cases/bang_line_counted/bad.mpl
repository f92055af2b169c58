!ls
x y;
