// Metadata objects of converted chunks, kept by the thread that dropped them for the records it
// builds next. A new three-key object costs four or five allocations (its key list, a long key, a
// string value and its bytes) and as many frees later; one taken back keeps all that storage, and
// its values are overwritten in place.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "base/json.h"

namespace brevora::spare_metadata {

// Keeps `metadata`, leaving null in its place, when it is a small flat object (a few entries,
// each null, a boolean, a number or a short string) and this thread keeps fewer than a few
// hundred (a few under the address sanitizer); otherwise leaves it alone. Allocates only the
// thread's holder, on its first use, and keeps nothing when that fails or the process's budget
// for kept memory is spent (runtime/kept_memory.h).
void keep(Json& metadata) noexcept;

// The object kept last on this thread when its keys are `keys`, in that order, its values as
// they were; otherwise null (a kept object of other keys is dropped). Never allocates.
Json take(std::initializer_list<std::string_view> keys) noexcept;

namespace detail {
// The object kept last on this thread, no longer counted as kept (the caller swaps it out or
// nulls it); none when nothing is kept.
Json* pop_kept() noexcept;
}  // namespace detail

// take() put straight into `out`, which must be null (no object moved on the way); whether one
// was put there. The keys are literals, compared where the call is made: each compare of a known
// length is then a few loads, not a call.
template <size_t... N>
bool take_into(Json& out, const char (&... keys)[N]) noexcept {
    Json* last = detail::pop_kept();
    if (!last) return false;
    const auto& items = last->get_ref<const Json::object_t&>();
    const auto* item = items.data();
    bool same = items.size() == sizeof...(N) &&
                ((std::string_view((item++)->first) == std::string_view(keys, N - 1)) && ...);
    if (same) out.swap(*last);  // the slot is left null, as `out` was
    else *last = nullptr;        // dropped
    return same;
}

}  // namespace brevora::spare_metadata
