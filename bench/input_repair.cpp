// Input repair of one input text, and the parse of its repaired form alone, in seconds per call.
//   input_repair FILE   (the text to repair; prints "name seconds" lines)
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "bench/timing.h"
#include "worksheet/app/input_repair.h"
#include "worksheet/app/kernel_support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: input_repair FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  std::string text = contents.str();
  ws_kernel_init();
  ws_dag_arena_init();

  std::optional<std::string> repaired;
  if (!parse_with_repair(text.c_str(), &repaired, nullptr) || !repaired) {
    std::fprintf(stderr, "input_repair: the text was not repaired\n");
    return 1;
  }
  ws_reset_names();
  double repair = time_per_call([&] {
    parse_with_repair(text.c_str(), nullptr, nullptr);
    ws_reset_names();
  });
  double parse = time_per_call([&] {
    repair_parse(repaired->c_str());
    ws_reset_names();
  });
  std::printf("repair_%zu %.9f\n", text.size(), repair);
  std::printf("parse_%zu %.9f\n", text.size(), parse);
  return 0;
}
