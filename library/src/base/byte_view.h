// Borrowed document bytes, apart from the chunk model so that readers of bytes need not see it.
#pragma once

#include <string_view>

namespace brevora {

// A borrowed byte buffer (document bytes are read in place, never copied on entry).
using ByteView = std::string_view;

}  // namespace brevora
