// Set-up of the kernel's lowest layer: heap, NULL, unique tables, arena memory.
#pragma once

// Reserves the heap, makes NULL and the NAME and STRING tables, and makes arenas take their
// memory from the heap as foreign blocks. Does nothing after the first call.
void kernel_core_init();
