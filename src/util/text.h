#pragma once
// Filling message patterns.
#include <initializer_list>
#include <string>
#include <string_view>

namespace aslt {

// Replaces each "{}" of the pattern, in order, by the next argument; extra "{}" stay as they are.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace aslt
