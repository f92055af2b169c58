f := proc() if a then b fi fi end;
