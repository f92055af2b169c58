// srcupdate: rewrites Orvex source of the previous release.
#include "tools/srcupdate/srcupdate.h"

int main(int argc, char** argv) { return srcupdate_main(argc, argv); }
