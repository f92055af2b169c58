f := proc(x)
  _Envsetting := 1;
  _cache[x] + x
end;
_seen := true;
