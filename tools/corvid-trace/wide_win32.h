// Windows takes file names in UTF-16; the tracer keeps its paths in UTF-8,
// so that the log can show them whatever the folder is called.
#pragma once

#include <cstddef>

namespace trace {

// false when the path does not fit or is not UTF-8.
bool to_wide(const char* path, wchar_t* wide, std::size_t capacity);
bool to_utf8(const wchar_t* wide, char* path, std::size_t capacity);

}  // namespace trace
