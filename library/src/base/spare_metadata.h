// Metadata of converted chunks, kept by the thread that dropped them for the records it builds
// next. A new three-key record costs an allocation for its entries and one for each long text,
// and as many frees later; one taken back keeps all that storage, and its values are overwritten
// in place.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "base/metadata.h"

namespace brevora::spare_metadata {

// Keeps `metadata`, leaving null in its place, when it is a small flat object (a few entries,
// each null, a boolean, a number, a short text or an empty list of texts) and this thread keeps fewer than a few
// hundred (a few under the address sanitizer); otherwise leaves it alone. Allocates only the
// thread's holder, on its first use, and keeps nothing when that fails or the process's budget
// for kept memory is spent (runtime/kept_memory.h).
void keep(Meta& metadata) noexcept;

// The metadata kept last on this thread when its keys are `keys`, in that order, its values as
// they were; otherwise null (kept metadata of other keys is dropped). Never allocates.
Meta take(std::initializer_list<std::string_view> keys) noexcept;

namespace detail {
// The metadata kept last on this thread, no longer counted as kept (the caller swaps it out or
// nulls it); none when nothing is kept.
Meta* pop_kept() noexcept;
}  // namespace detail

// take() put straight into `out`, which must be null (nothing moved on the way), for listed
// keys; whether it was put there.
template <typename... Keys>
bool take_into(Meta& out, Keys... keys) noexcept {
    Meta* last = detail::pop_kept();
    if (!last) return false;
    const MetaEntry* item = last->entries().data();
    bool same = last->size() == sizeof...(Keys) && (((item++)->key == keys) && ...);
    if (same) out.swap(*last);  // the slot is left null, as `out` was
    else *last = Meta();              // dropped
    return same;
}

}  // namespace brevora::spare_metadata
