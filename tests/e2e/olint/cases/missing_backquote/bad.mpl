x := `a b`c`;
