// The message texts of procedure calls and remember tables, in one place.
#pragma once

namespace proc_messages {

inline constexpr char break_outside_loop[] = "break or next outside do loop";
inline constexpr char undefined_label[] = "goto to an undefined or unreachable label";
inline constexpr char ineffective_remember[] = "ineffective remember";

}  // namespace proc_messages
