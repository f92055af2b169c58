// The texts of the kernel's plot entry, in one place.
#pragma once

namespace plotlink_messages {

inline constexpr char storage_allocators[] = "installable storage allocators not yet implemented";
inline constexpr char no_memory_area[] = "could not create memory area for plot";
inline constexpr char cannot_open[] = "could not open `%.400s` for writing";

}  // namespace plotlink_messages
