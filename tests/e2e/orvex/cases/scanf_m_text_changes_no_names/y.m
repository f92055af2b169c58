OVR5
I"y""'6"
