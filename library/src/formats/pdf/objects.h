// Safe reads of PDF objects held by the object parser. A value of the wrong kind, an unresolvable
// reference or a parser exception all read as "absent": nothing inside a loaded PDF fails a call.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora::pdf {

using Obj = QPDFObjectHandle;

struct ObjId {
    uint32_t num = 0;
    uint16_t gen = 0;
    auto operator<=>(const ObjId&) const = default;
};

// The id of an object reached through a reference; none for a direct object.
std::optional<ObjId> id_of(const Obj& o);

// Kind tests that never throw (a reference is followed).
bool is_dict(const Obj& o);
bool is_array(const Obj& o);
bool is_stream(const Obj& o);
bool is_name(const Obj& o);
bool is_string(const Obj& o);
bool is_integer(const Obj& o);
bool is_real(const Obj& o);
bool is_bool(const Obj& o);

// Dictionary (or stream dictionary) lookup with the reference followed; none when absent or null.
std::optional<Obj> get(const Obj& dict, std::string_view key);
// As stored: an entry written as a reference counts as absent.
std::optional<Obj> get_stored(const Obj& dict, std::string_view key);

int array_size(const Obj& a);
std::optional<Obj> array_item(const Obj& a, int i);  // reference followed
std::optional<Obj> array_item_stored(const Obj& a, int i);

// An integer or a real; none for anything else.
std::optional<double> number(const std::optional<Obj>& o);
std::optional<int64_t> integer(const std::optional<Obj>& o);
// The text of a name (without the slash), lossy UTF-8; none for anything else.
std::optional<std::string> name_of(const std::optional<Obj>& o);
// The bytes of a string; none for anything else.
std::optional<std::string> string_bytes(const std::optional<Obj>& o);

// The stored (encoded, decrypted) bytes of a stream; none when unreadable.
std::optional<std::string> raw_stream(const Obj& stream);

}  // namespace brevora::pdf
