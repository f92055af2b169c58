// Writes past the file-size limit, answered as failed writes rather than ending the process.
#pragma once

// Catches the file-size signal with a handler that does nothing, so a write past the limit fails
// with EFBIG and the save, archive update or stream write reports it as it reports any failed
// write. A caught signal returns to its default in a program the kernel starts, so the commands
// it runs keep their usual behaviour; an ignored one would be inherited.
void file_size_signal_install();
