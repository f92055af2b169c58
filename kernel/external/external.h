// External calling: define_external and call_external, and the builder of wrapper libraries.
#pragma once

#include <cstdint>
#include <string>

// Digits a number is evaluated to before it becomes a machine double: more than a double holds.
constexpr std::int32_t EXTERNAL_DOUBLE_DIGITS = 20;

// Registers the collector root source of the blocks handed out to external code.
void external_install();

// Builds the shared library of a generated wrapper source: the name without its last extension
// is the stem, stem.c is compiled to stem.o and linked to stem.so, whose name is returned. The
// compiler runs from its argument vector, no shell between, so a stem cannot add commands;
// restricted mode refuses it. A failure raises "compiler returned error code %ld" or
// "loader returned error code %ld" with the program's exit status.
std::string external_build_wrapper(const std::string& source);
