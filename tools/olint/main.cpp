// olint: the Orvex program analyser.
#include "tools/olint/startup.h"

int main(int argc, char** argv) { olint_main(argc, argv); }
