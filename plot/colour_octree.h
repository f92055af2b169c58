// The octree colour quantiser shared by the palette devices (X11 colour maps, GIF and PCX).
#pragma once

#include <cstdint>

constexpr int OCTREE_MAX_COLOURS = 256;

struct ColourOctree;

// Null when memory is short; a maximum outside 1..256 is taken as the nearest bound.
ColourOctree* octree_new(int maximum_colours);
// Enters a colour 0xRRGGBB; answers the number of leaves (the colour itself for a null tree).
std::uint32_t octree_add_colour(ColourOctree* tree, std::uint32_t colour);
// The leaves' rounded average colours in depth-first order (children by red, green, blue bit);
// the array belongs to the tree. Null for a null tree (count 0).
const std::uint32_t* octree_palette(ColourOctree* tree, int* count);
// The palette index of the colour's leaf; 0 for a null tree or a path that leaves the tree.
int octree_lookup(const ColourOctree* tree, std::uint32_t colour);
void octree_free(ColourOctree* tree);
