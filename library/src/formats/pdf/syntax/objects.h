// Safe reads of PDF objects held by the object parser. A value of the wrong kind, an unresolvable
// reference or a parser exception all read as "absent": nothing inside a loaded PDF fails a call.
//
// The parser's own headers stay out of this one: they are included through parser_calls.h by the
// files that call the parser alone (objects.cpp, load.cpp, object_streams.cpp, page_tree.cpp).
// (They do not compile as C++20 under clang with libstdc++ 12, so the clang builds compile those
// files as C++17; keep this header readable by C++17.)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QPDF;
class QPDFObjectHandle;

namespace brevora::pdf {

struct ObjId {
    uint32_t num = 0;
    uint16_t gen = 0;
    friend bool operator==(const ObjId& a, const ObjId& b) { return a.num == b.num && a.gen == b.gen; }
    friend bool operator!=(const ObjId& a, const ObjId& b) { return !(a == b); }
    friend bool operator<(const ObjId& a, const ObjId& b) {
        return a.num != b.num ? a.num < b.num : a.gen < b.gen;
    }
};

// A handle on one object, as cheap to copy as the parser's own handle, which it holds in place.
class Obj {
public:
    Obj();
    explicit Obj(const QPDFObjectHandle& h);
    Obj(const Obj& o);
    Obj(Obj&& o) noexcept;
    Obj& operator=(const Obj& o);
    Obj& operator=(Obj&& o) noexcept;
    ~Obj();

    const QPDFObjectHandle& handle() const;

private:
    QPDFObjectHandle& held();
    alignas(void*) unsigned char storage_[2 * sizeof(void*)];
};

// A loaded document: the parser, which reads the caller's bytes in place.
using Parser = std::shared_ptr<QPDF>;

struct Loaded {
    Parser parser;            // none when the file could not be read
    std::string error;        // the parser's message when it could not
    bool needs_password = false;  // it could not be decrypted with the empty password
};
Loaded load(std::string_view bytes);

// The page objects in page order; empty when the page tree cannot be read. The tree's nodes held
// in object streams are read alone (see get_alone). With `annots_aside`, a page whose Annots entry
// is written in place as references alone is read without it, and annots_set_aside gives them.
std::vector<Obj> all_pages(const Parser& p, bool annots_aside = false);
// The annotations (in order) of a page read by all_pages without its Annots entry; none for a page
// that kept it.
std::optional<std::vector<ObjId>> annots_set_aside(const Parser& p, const Obj& page);
// Drops the objects never read here (links inside the document, destinations, name-tree nodes,
// outline entries) from the object streams holding these objects, which have been read: the
// parser keeps every object of a stream it opened. `read_elsewhere` (objects read without the
// parser) are dropped too, wherever their stream is swept, now or later; nothing is done for one
// outside the streams, which the parser builds only when it is read.
void forget_unread_near(const Parser& p, const std::vector<ObjId>& read, const std::vector<ObjId>& read_elsewhere = {});
// While one stands on this thread, the references that reads of its parser's objects follow
// (get, array_item, entries) are noted, each once, up to a bound: the parser may have opened an
// object stream to build what one points to (a form's resources, a font's descriptor), and such a
// stream is swept as those of the objects read are (see forget_unread_near). Scopes nest.
class FollowedReferences {
public:
    explicit FollowedReferences(const Parser& p);
    ~FollowedReferences();
    FollowedReferences(const FollowedReferences&) = delete;
    FollowedReferences& operator=(const FollowedReferences&) = delete;

    // The references followed so far, each once, in no set order; the scope starts over.
    std::vector<ObjId> take();
    // Notes a reference followed in `parser`'s objects, when that is this scope's.
    void note(const QPDF* parser, ObjId id);

private:
    const QPDF* parser_;
    FollowedReferences* outer_;
    std::vector<ObjId> ids_;
    bool full_ = false;
};
// Lets go of a page all_pages read alone from its object stream, once it has been read: the
// parser's cache holds null in its place, which any later read of it finds. Nothing for a page
// the parser built.
void forget_page(const Parser& p, const Obj& page);
// Replaces a parsed object reached through a reference with null in the parser's cache, freeing
// it; later reads of that reference find null. Nothing for a direct object.
void forget_object(const Obj& o);
// The object with this id; none when absent or null.
std::optional<Obj> object_at(const Parser& p, ObjId id);
// The document's catalog; none when the trailer has no dictionary there.
std::optional<Obj> catalog(const Parser& p);

// Where an object is written, for a reader of its own that need not build the parser's objects:
// the file's text from the object's start ("num gen obj" first), or its decoded object stream's
// text from the object's value on. None in an encrypted file, for an object the cross-reference
// table does not place, or an object stream that cannot be read. The view holds until the next
// call for the same parser.
struct ObjectText {
    std::string_view text;
    bool in_stream = false;
};
std::optional<ObjectText> object_text(const Parser& p, ObjId id);

// A direct object from its PDF text (for tests and fuzzing); null when the text does not parse.
Obj parse_object(std::string_view text);

// A new direct dictionary, its entries (keys without the slash, null values left out) and a setter.
Obj new_dictionary();
std::vector<std::pair<std::string, Obj>> entries(const Obj& dict);
void set_entry(Obj& dict, std::string_view key, const Obj& value);

// The id of an array item written as a reference, without reading the object; none otherwise.
std::optional<ObjId> array_item_ref(const Obj& a, int i);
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
// As get(), but an entry written as a reference to an object in an object stream the parser has
// not opened is first read by itself: the parser would build every object of the stream, and a
// hyperlinked page's stream holds its links and their destinations. The same value either way.
std::optional<Obj> get_alone(const Parser& p, const Obj& dict, std::string_view key);
// As array_item(), with an item written as a reference read as get_alone reads it.
std::optional<Obj> array_item_alone(const Parser& p, const Obj& a, int i);
// The object with this id, read by itself when it stands in an object stream the parser has not
// opened (as get_alone reads) and then left out of the parser's cache: it is freed with the last
// handle on it, and read alone again when asked for again. `built` tells whether the parser built
// it instead (with its stream, which is then to be swept). None when absent or null.
std::optional<Obj> object_alone(const Parser& p, ObjId id, bool& built);
// As entries(), with each value written as a reference read as get_alone reads it.
std::vector<std::pair<std::string, Obj>> entries_alone(const Parser& p, const Obj& dict);
// Reads each value written as a reference as get_alone reads it, without reading the others.
void read_entries_alone(const Parser& p, const Obj& dict);
// The id of an entry written as a reference, without reading the object; none otherwise.
std::optional<ObjId> reference_at(const Obj& dict, std::string_view key);

int array_size(const Obj& a);
std::optional<Obj> array_item(const Obj& a, int i);  // reference followed
std::optional<Obj> array_item_stored(const Obj& a, int i);

// An integer or a real; none for anything else.
std::optional<double> number(const std::optional<Obj>& o);
std::optional<int64_t> integer(const std::optional<Obj>& o);
// A boolean's value; none for anything else.
std::optional<bool> boolean(const std::optional<Obj>& o);
// The parser's name for the object's type ("dictionary", "integer", ...), for messages.
std::string type_name(const Obj& o);
// The bytes of a name (without the slash); none for anything else.
std::optional<std::string> name_bytes(const std::optional<Obj>& o);
// The same as lossy UTF-8.
std::optional<std::string> name_of(const std::optional<Obj>& o);
// The bytes of a string; none for anything else.
std::optional<std::string> string_bytes(const std::optional<Obj>& o);
// A string read as a text string (UTF-16 behind its byte-order mark, else PDFDocEncoding) in UTF-8;
// none for anything else.
std::optional<std::string> text_string(const std::optional<Obj>& o);
// The same for a string's bytes as read from a content stream.
std::string text_string(std::string_view bytes);

// The stored (encoded, decrypted) bytes of a stream; none when unreadable.
std::optional<std::string> raw_stream(const Obj& stream);

}  // namespace brevora::pdf
