#include "formats/epub/package.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/output_budget.h"
#include "codecs/encoding/entities.h"
#include "codecs/encoding/encoding.h"
#include "codecs/opc/part_names.h"
#include "codecs/unicode.h"
#include "formats/epub/svg_text.h"

namespace brevora::epub::package {

namespace {

constexpr std::string_view NAV_NAMES[] = {"toc", "nav", "contents", "navigation", "tableofcontents"};
constexpr std::string_view NCX_TYPE = "application/x-dtbncx+xml";

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// ASCII letters and digits only, letters lower-cased.
std::string reduce(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
    }
    return out;
}

bool is_nav_name(std::string_view s) {
    const std::string r = reduce(s);
    for (std::string_view n : NAV_NAMES)
        if (r == n) return true;
    return false;
}

bool has_token(std::string_view text, std::string_view token) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_ascii_space(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !is_ascii_space(text[i])) ++i;
        if (i > start && text.substr(start, i - start) == token) return true;
    }
    return false;
}

// The bytes of a spine entry that holds no text.
const SharedBytes& no_text() {
    static const SharedBytes empty = std::make_shared<const std::string>();
    return empty;
}

template <typename T>
void push_distinct(std::vector<T>& list, const T& value) {
    for (const auto& v : list)
        if (v == value) return;
    list.push_back(value);
}

struct ManifestItem {
    std::string href;
    std::string media_type;
    std::string properties;
};

// One book being read: the archive, each entry inflated at most once, and the entries that
// META-INF/encryption.xml says are enciphered.
class Book {
public:
    explicit Book(zip::Archive& archive) : archive_(archive) {}

    // The entry's bytes, or null when it cannot be read. Handing the same entry on again debits
    // its size again, so a package that names one chapter a million times spends the budget as if
    // it were stored a million times. Spending the budget fails the call, and so does an entry
    // longer than `cap` (`over_cap` is the error).
    Result<SharedBytes> fetch(const std::string& name, uint64_t cap = zip::NO_CAP, const ChunkError* over_cap = nullptr) {
        if (auto it = cache_.find(name); it != cache_.end()) {
            if (it->second && !archive_.budget().debit(it->second->size())) return budget_error();
            return it->second;
        }
        SharedBytes data;
        const zip::DecompressionBudget& budget = archive_.budget();
        const uint64_t room = budget.limit() - std::min(budget.limit(), budget.used());
        auto bytes = archive_.read(name, cap);
        if (bytes) {
            data = std::make_shared<const std::string>(std::move(*bytes));
        } else if (budget.spent()) {
            return budget_error();
        } else if (over_cap && bytes.error().kind == zip::Error::Kind::TooLarge) {
            // One that even declares more than the decompression budget had left is the bomb it says.
            const std::optional<size_t> index = archive_.find(name);
            if (index && archive_.info(*index).size > room) return budget_error();
            return *over_cap;
        }
        cache_.emplace(name, data);
        return data;
    }

    // A chapter or picture that is enciphered is unreadable: its bytes are noise to us.
    Result<SharedBytes> fetch_content(const std::string& name, uint64_t cap = zip::NO_CAP,
                                      const ChunkError* over_cap = nullptr) {
        if (ciphered_.count(name)) return SharedBytes();
        return fetch(name, cap, over_cap);
    }

    // Reads the CipherReference URIs of META-INF/encryption.xml; a missing or broken file lists
    // what was read before the fault.
    Status load_encryption() {
        auto data = fetch("META-INF/encryption.xml");
        if (!data) return std::move(data).error();
        if (!*data) return ok_status();
        xml::Reader reader(**data);
        xml::Event ev;
        while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
            if ((ev.kind == xml::EventKind::Start || ev.kind == xml::EventKind::Empty) &&
                xml::local_name(ev.name) == "CipherReference")
                if (auto uri = attr(ev, "URI")) ciphered_.insert(resolve_href("", *uri));
        }
        return ok_status();
    }

private:
    ChunkError budget_error() const { return ChunkError::parse(archive_.budget().exceeded_message()); }

    zip::Archive& archive_;
    std::unordered_map<std::string, SharedBytes> cache_;
    std::unordered_set<std::string> ciphered_;
};

// The full-path of the first rootfile that has one.
Result<std::string> rootfile_path(std::string_view container) {
    xml::Reader reader(container);
    xml::Event ev;
    while (reader.next(ev)) {
        if (ev.kind == xml::EventKind::Eof) return ChunkError::parse("Not an EPUB: no rootfile in container.xml");
        if ((ev.kind == xml::EventKind::Start || ev.kind == xml::EventKind::Empty) &&
            xml::local_name(ev.name) == "rootfile")
            if (auto path = attr(ev, "full-path")) return percent_decode(*path);
    }
    return ChunkError::parse(fmt::format("Bad container.xml: {}", reader.error()->describe()));
}

enum class Field { Title, Creator, Language, Identifier, Subject, Publisher, Contributor, None };

Field field_of(std::string_view local) {
    if (local == "title") return Field::Title;
    if (local == "creator") return Field::Creator;
    if (local == "language") return Field::Language;
    if (local == "identifier") return Field::Identifier;
    if (local == "subject") return Field::Subject;
    if (local == "publisher") return Field::Publisher;
    if (local == "contributor") return Field::Contributor;
    return Field::None;
}

void store(EpubPackage& pkg, Field field, std::string value) {
    auto first = [&](std::optional<std::string>& slot) {
        if (!slot) slot = value;
    };
    switch (field) {
        case Field::Title: first(pkg.title); break;
        case Field::Creator: first(pkg.creator); push_distinct(pkg.creators, value); break;
        case Field::Language: first(pkg.language); push_distinct(pkg.languages, value); break;
        case Field::Identifier: first(pkg.identifier); push_distinct(pkg.identifiers, value); break;
        case Field::Subject: push_distinct(pkg.subjects, value); break;
        case Field::Publisher: push_distinct(pkg.publishers, value); break;
        case Field::Contributor: push_distinct(pkg.contributors, value); break;
        case Field::None: break;
    }
}

struct Opf {
    std::unordered_map<std::string, ManifestItem> manifest;
    std::vector<std::string> manifest_order;
    std::vector<std::string> spine;
};

Result<Opf> read_opf(std::string_view bytes, EpubPackage& pkg) {
    Opf opf;
    Field capturing = Field::None;
    std::string captured;
    auto finish = [&] {
        if (capturing != Field::None) {
            std::string_view v = unicode::trim(captured);
            if (!v.empty()) store(pkg, capturing, std::string(v));
        }
        capturing = Field::None;
        captured.clear();
    };
    xml::Reader reader(bytes);
    xml::Event ev;
    while (reader.next(ev)) {
        switch (ev.kind) {
            case xml::EventKind::Eof: finish(); return opf;
            case xml::EventKind::Start:
            case xml::EventKind::Empty: {
                const std::string_view local = xml::local_name(ev.name);
                const bool start = ev.kind == xml::EventKind::Start;
                if (local == "item") {
                    auto id = attr(ev, "id");
                    auto href = attr(ev, "href");
                    if (!id || !href) break;
                    ManifestItem item{std::move(*href), attr(ev, "media-type").value_or(""),
                                      attr(ev, "properties").value_or("")};
                    opf.manifest_order.push_back(*id);
                    opf.manifest.insert_or_assign(std::move(*id), std::move(item));
                } else if (local == "itemref") {
                    if (auto idref = attr(ev, "idref")) opf.spine.push_back(std::move(*idref));
                } else if (local == "package") {
                    if (start) pkg.version = attr(ev, "version");
                } else if (Field f = field_of(local); f != Field::None && start) {
                    finish();
                    capturing = f;
                }
                break;
            }
            case xml::EventKind::End: finish(); break;
            case xml::EventKind::Text:
                if (capturing != Field::None) captured += encoding::decode_utf8_lossy(ev.content);
                break;
            case xml::EventKind::Reference:
                if (capturing != Field::None) captured += encoding::resolve_entity(ev.name);
                break;
            default: break;
        }
    }
    return ChunkError::parse(fmt::format("Bad OPF XML: {}", reader.error()->describe()));
}

std::string directory_of(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// The first "nav" item in manifest order, else the first NCX item.
const ManifestItem* nav_item(const Opf& opf) {
    for (const auto& id : opf.manifest_order) {
        const ManifestItem& item = opf.manifest.at(id);
        if (has_token(item.properties, "nav")) return &item;
    }
    for (const auto& id : opf.manifest_order) {
        const ManifestItem& item = opf.manifest.at(id);
        if (item.media_type == NCX_TYPE) return &item;
    }
    return nullptr;
}

bool starts_with_ci(std::string_view text, size_t pos, std::string_view upper) {
    if (text.size() - pos < upper.size()) return false;
    for (size_t i = 0; i < upper.size(); ++i) {
        char c = text[pos + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

// The position just past the first `close` found from `pos`, or npos.
size_t past(std::string_view text, size_t pos, std::string_view close) {
    size_t at = text.find(close, pos);
    return at == std::string_view::npos ? at : at + close.size();
}

}  // namespace

std::optional<std::pair<size_t, size_t>> doctype_internal_subset(std::string_view text) {
    constexpr size_t npos = std::string_view::npos;
    size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // The prolog: white space, processing instructions (the XML declaration) and comments.
    for (;;) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
        if (text.substr(pos).starts_with("<?")) pos = past(text, pos + 2, "?>");
        else if (text.substr(pos).starts_with("<!--")) pos = past(text, pos + 4, "-->");
        else break;
        if (pos == npos) return std::nullopt;
    }
    if (!starts_with_ci(text, pos, "<!DOCTYPE")) return std::nullopt;
    // The name and any public or system identifier, up to the subset's "[" (or the end, ">").
    for (pos += 9; pos < text.size() && text[pos] != '['; ++pos) {
        if (text[pos] == '>') return std::nullopt;
        if (text[pos] == '"' || text[pos] == '\'') {
            pos = text.find(text[pos], pos + 1);
            if (pos == npos) return std::nullopt;
        }
    }
    const size_t begin = pos;
    // The subset's declarations, whose quoted values and comments may hold "]".
    for (++pos; pos < text.size();) {
        const char c = text[pos];
        if (c == ']') return std::make_pair(begin, pos + 1);
        if (c == '"' || c == '\'') pos = past(text, pos + 1, text.substr(pos, 1));
        else if (text.substr(pos).starts_with("<!--")) pos = past(text, pos + 4, "-->");
        else ++pos;
        if (pos == npos) return std::nullopt;
    }
    return std::nullopt;
}

std::string percent_decode(std::string_view text) {
    return encoding::decode_utf8_lossy(encoding::percent_decode(text));
}

std::string resolve_href(std::string_view directory, std::string_view href) {
    if (size_t hash = href.find('#'); hash != std::string_view::npos) href = href.substr(0, hash);
    const std::string decoded = percent_decode(href);
    std::vector<std::string_view> segments;
    if (!directory.empty()) opc::push_segments(segments, directory);
    opc::apply_segments(segments, decoded);
    return opc::join_segments(segments);
}

std::optional<std::string> attr(const xml::Event& tag, std::string_view local) {
    auto raw = xml::attribute_value(tag.attributes(), local);
    if (!raw) return std::nullopt;
    return encoding::decode_attr_value(*raw);
}

std::vector<std::pair<std::string, std::string>> parse_toc(std::string_view bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string label;
    bool collecting = false;
    std::optional<std::string> href, src;
    // Appends (trimmed label, target) when both are there.
    auto emit = [&](std::optional<std::string>& target) {
        std::string_view l = unicode::trim(label);
        if (!l.empty() && target) out.emplace_back(std::string(l), *target);
    };
    xml::Reader reader(bytes);
    xml::Event ev;
    while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
        const std::string_view local = xml::local_name(ev.name);
        switch (ev.kind) {
            case xml::EventKind::Start:
            case xml::EventKind::Empty:
                if (local == "a") {
                    label.clear();
                    href = attr(ev, "href");
                    collecting = true;
                } else if (local == "text") {
                    label.clear();
                    collecting = true;
                } else if (local == "content") {
                    src = attr(ev, "src");
                } else if (local == "navPoint" && ev.kind == xml::EventKind::Start) {
                    // A parent's own entry goes out as its first child starts, so it comes
                    // before its children.
                    emit(src);
                    label.clear();
                    src.reset();
                }
                break;
            case xml::EventKind::Text:
                if (collecting && encoding::is_valid_utf8(ev.content)) label += ev.content;
                break;
            case xml::EventKind::Reference:
                if (collecting) label += encoding::resolve_entity(ev.name);
                break;
            case xml::EventKind::End:
                if (local == "text") {
                    collecting = false;
                } else if (local == "a") {
                    emit(href);
                    href.reset();
                    collecting = false;
                } else if (local == "navPoint") {
                    emit(src);
                    label.clear();
                    src.reset();
                }
                break;
            default: break;
        }
    }
    return out;
}

bool looks_like_navigation(std::string_view properties, std::string_view id, std::string_view href) {
    if (has_token(properties, "nav")) return true;
    if (is_nav_name(id)) return true;
    size_t slash = href.rfind('/');
    std::string_view stem = slash == std::string_view::npos ? href : href.substr(slash + 1);
    if (size_t dot = stem.find('.'); dot != std::string_view::npos) stem = stem.substr(0, dot);
    return is_nav_name(stem);
}

Result<EpubPackage> parse(std::string_view bytes, const OutputBudget& text, bool read_pictures) {
    auto budget = zip::DecompressionBudget::for_package(bytes.size());
    auto archive = zip::Archive::open(bytes, budget);
    if (!archive) return ChunkError::parse(fmt::format("Not a valid EPUB (zip) file: {}", archive.error().message));
    Book book(*archive);
    // The book's documents (its container, package document, chapters and table of contents)
    // together hold no more than the output the package's size allows: a chapter inflating to a
    // gigabyte from a few megabytes fails as it is read, before its records cost many times its size.
    const ChunkError over_budget = text.error();
    uint64_t held = 0;
    auto fetch_text = [&](const std::string& name, bool content) -> Result<SharedBytes> {
        auto data = content ? book.fetch_content(name, text.limit() - held, &over_budget)
                            : book.fetch(name, text.limit() - held, &over_budget);
        if (data && *data && (held += (**data).size()) > text.limit()) return over_budget;  // one read before
        return data;
    };

    auto container = fetch_text("META-INF/container.xml", false);
    if (!container) return std::move(container).error();
    if (!*container) return ChunkError::parse("Not an EPUB: missing META-INF/container.xml");
    auto opf_path = rootfile_path(**container);
    if (!opf_path) return std::move(opf_path).error();
    auto opf_bytes = fetch_text(*opf_path, false);
    if (!opf_bytes) return std::move(opf_bytes).error();
    if (!*opf_bytes) return ChunkError::parse(fmt::format("EPUB OPF not found at {}", *opf_path));

    EpubPackage pkg;
    auto opf = read_opf(**opf_bytes, pkg);
    if (!opf) return std::move(opf).error();
    if (auto st = book.load_encryption(); !st) return std::move(st).error();
    const std::string dir = directory_of(*opf_path);

    // Chapters whose document type has an internal subset, held without it (once per chapter).
    std::unordered_map<std::string, SharedBytes> without_subset;
    // A file is read once, where the spine first names it: later entries (often the same file
    // with a "#fragment" per section) would repeat its whole text.
    std::unordered_set<std::string> read;
    for (const std::string& idref : opf->spine) {
        auto it = opf->manifest.find(idref);
        if (it == opf->manifest.end()) {
            pkg.skipped.push_back(fmt::format("{} (no manifest item)", idref));
            continue;
        }
        const ManifestItem& item = it->second;
        std::string path = resolve_href(dir, item.href);
        if (read.contains(path)) continue;
        // A page of a comic drawn as a picture has no text to give: its bytes are not read as markup.
        const bool declared_picture = svg_text::is_raster_picture(item.media_type, {});
        auto data = declared_picture ? Result<SharedBytes>(SharedBytes()) : fetch_text(path, true);
        if (!data) return std::move(data).error();
        if (declared_picture || (*data && svg_text::is_raster_picture({}, **data))) {
            read.insert(path);
            pkg.spine.push_back({std::move(path), no_text(), false});
            continue;
        }
        if (!*data) {
            pkg.skipped.push_back(std::move(path));
            continue;
        }
        if (std::optional<std::string> drawn = svg_text::with_svg_text(**data)) {
            // The paragraphs added count against the book's text as the chapters do.
            if ((held += drawn->size() - (**data).size()) > text.limit()) return over_budget;
            *data = std::make_shared<const std::string>(std::move(*drawn));
        }
        if (auto subset = doctype_internal_subset(**data)) {
            // The HTML reader ends a declaration at its first ">", which would leave the rest of
            // the subset ("]>" at least) in the chapter's text.
            SharedBytes& bare = without_subset[path];
            if (!bare) {
                std::string copy(**data);
                copy.erase(subset->first, subset->second - subset->first);
                bare = std::make_shared<const std::string>(std::move(copy));
            }
            *data = bare;
        }
        read.insert(path);
        pkg.spine.push_back({std::move(path), std::move(*data), looks_like_navigation(item.properties, idref, item.href)});
    }

    if (const ManifestItem* nav = nav_item(*opf)) {
        auto data = fetch_text(resolve_href(dir, nav->href), false);
        if (!data) return std::move(data).error();
        if (*data) pkg.toc = parse_toc(**data);
    }

    for (const std::string& id : opf->manifest_order) {
        if (!read_pictures) break;
        const ManifestItem& item = opf->manifest.at(id);
        if (item.media_type.rfind("image/", 0) != 0) continue;
        std::string path = resolve_href(dir, item.href);
        auto data = book.fetch_content(path);
        if (!data) return std::move(data).error();
        if (*data) pkg.images.push_back({std::move(path), std::move(*data)});
    }

    if (pkg.spine.empty()) return ChunkError::parse("EPUB has no readable spine content");
    return pkg;
}

}  // namespace brevora::epub::package
