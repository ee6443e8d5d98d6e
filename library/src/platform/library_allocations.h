// Failed allocations of the C libraries the core calls, counted on the calling thread like those of
// operator new (runtime/failed_allocations.h). A library that allocates with malloc and turns a
// failure into an error of its own (a ZIP reader that finds "no archive" when it could not hold an
// entry of the directory) is then told apart from bad input for certain: the caller marks
// failed_allocations() before the call and throws std::bad_alloc when the count moved.
//
// The library's calls to malloc, calloc, realloc and strdup are redirected, in its own table of
// imported functions, to the same functions wrapped in a counter; nothing else changes for it, and
// nothing changes for any other library.
#pragma once

namespace brevora::library_allocations {

// Counts the failed allocations of the loaded shared library that holds `function`, from now on;
// once per library (later calls for it do nothing). False when this cannot be arranged: the
// function is not in a shared library, or the platform's tables are not known here.
bool watch(const void* function) noexcept;

}  // namespace brevora::library_allocations
