// orvexhelp: builds a help database from page sources.
//   orvexhelp SOURCE_DIRECTORY DATABASE_FILE
#include <cstdio>
#include <string>

#include "tools/helpdb/helppages.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvexhelp SOURCE_DIRECTORY DATABASE_FILE\n");
    return 2;
  }
  std::string fault = help_build_database(argv[1], argv[2]);
  if (!fault.empty()) {
    std::fprintf(stderr, "orvexhelp: %s\n", fault.c_str());
    return 1;
  }
  return 0;
}
