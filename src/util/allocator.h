#pragma once
// The process's allocator policy.

namespace aslt {

// Keeps up to 32 MiB of freed memory at the top of each heap for reuse instead of handing it back to the system
// after every free. Archive work allocates and frees a compressor's buffers (a few hundred KiB) for every entry;
// with the default policy each entry then costs a heap trim and the page faults of growing it again, which made a
// backup of many small files three times slower than `zip`. Call once, early.
void keep_freed_memory_for_reuse();

}  // namespace aslt
