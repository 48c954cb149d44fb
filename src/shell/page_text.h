#pragma once
// A reply's text as the JavaScript string the page receives.
#include <jsc/jsc.h>

#include <string>

namespace aslt {

// A new string value of the context holding the UTF-8 text (valid UTF-8, as every envelope is).
JSCValue* page_text_value(JSCContext* js, const std::string& text);

}  // namespace aslt
