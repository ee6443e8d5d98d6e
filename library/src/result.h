// Result<T>: a value or a ChunkError, the return type of every fallible core call.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

#include "error.h"

namespace brevora {

// Keeps either outcome in one variant whose index is the only record of success: ok() tests it,
// and the accessors go through std::get, which throws std::bad_variant_access when the other side
// is held.
template <typename T>
class [[nodiscard]] Result {
public:
    // Not explicit, so a function can return a plain T, as ok_status() does with Unit{}.
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(ChunkError err) : v_(std::in_place_index<1>, std::move(err)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    // Moving the value out leaves the index at 0, so ok() stays true afterwards.
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    ChunkError& error() & { return std::get<1>(v_); }
    const ChunkError& error() const& { return std::get<1>(v_); }
    ChunkError&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, ChunkError> v_;
};

// Success without a value.
struct Unit {
    // With no members to compare, two Units are equal.
    bool operator==(const Unit&) const = default;
};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace brevora
