// Written by tools/gen_stubs.py from its ITERATOR_DOC: the docstring of every iterator class,
// the text the stub gives them. Edit it there and run the script.
#pragma once

namespace brevora::py {

inline constexpr char ITERATOR_DOC[] = "Iterates over chunk dicts; made by the stream functions, not constructed directly.";

}  // namespace brevora::py
