#pragma once
// Work over the entries of a mods folder, spread over a few threads.
#include <cstddef>
#include <functional>

namespace aslt {

// Calls work(i) for every i below count, on this thread and, for a long list, on a few more. Each mod costs a
// folder listing, a manifest read and what else its reader looks at, most of it waiting on the file system, so a few
// threads shorten a scan even where other programs keep every core busy. work must be safe to run concurrently.
void for_each_parallel(size_t count, const std::function<void(size_t)>& work);

}  // namespace aslt
