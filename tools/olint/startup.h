// olint's frame: start-up, command line and start-up file, procedure databases, main loop, exit.
#pragma once

#include <string>

// Runs the whole program; answers only through exit.
[[noreturn]] void olint_main(int argc, char** argv);

// The end of the run: the exit status is 4 minus the most severe class found (0 when nothing).
[[noreturn]] void olint_finish();

// The name used in reports: "./", the library directory, "src/" and "/src" taken off.
std::string olint_report_file_name(std::string name, const std::string& library_dir);
