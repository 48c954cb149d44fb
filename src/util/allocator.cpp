/*
 * Raises glibc's heap trim threshold to 32 MiB through mallopt.
 */
#include "util/allocator.h"

#include <malloc.h>

namespace aslt {

void keep_freed_memory_for_reuse() { ::mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024); }

}  // namespace aslt
