// The texts of the plot-driver launcher, in one place.
#pragma once

namespace plotlaunch_messages {

inline constexpr char send_pipe[] = "could not open send pipe";
inline constexpr char receive_pipe[] = "could not open receive pipe";
inline constexpr char fork_failed[] = "could not fork process";

}  // namespace plotlaunch_messages
