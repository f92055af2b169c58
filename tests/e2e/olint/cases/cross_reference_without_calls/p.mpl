h := proc() options operator; x+y end;
sq := x -> x^2;
