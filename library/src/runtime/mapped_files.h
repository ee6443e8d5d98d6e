// Files read through a read-only mapping rather than copied into memory: a call then pays only for
// the pages it reads. A file shrinking while mapped would make a read of a page past its new end
// kill the process with SIGBUS; a guarded mapping instead has such pages replaced by zeros and is
// marked torn, so that its call can report the file as changed. The handler is the process's for
// SIGBUS while any mapping is guarded, and hands every other SIGBUS on to the handler it found.
#pragma once

#include <cstddef>

namespace brevora::runtime::mapped_files {

// A guarded mapping's slot, or -1 when none could be had (the table is full, or the handler could
// not be installed): the caller must then not map.
int guard(const void* begin, size_t bytes) noexcept;

// Whether a page of the slot's mapping was found gone (the file shrank) since it was guarded.
bool torn(int slot) noexcept;

// Ends the slot's guard; its mapping must be unmapped after.
void release(int slot) noexcept;

}  // namespace brevora::runtime::mapped_files
