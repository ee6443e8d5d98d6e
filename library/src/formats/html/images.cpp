#include "formats/html/images.h"

#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "base/core_limits.h"
#include "base/file_io.h"
#include "codecs/image_naming.h"
#include "base/local_path.h"
#include "codecs/picture_signature.h"
#include "codecs/base64.h"
#include "codecs/unicode.h"
#include "base/json.h"
#include "modes/meta_object.h"

namespace brevora::html::images {

namespace {

constexpr size_t npos = std::string_view::npos;

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

struct Picture {
    std::string bytes;
    std::string ext;
};

std::optional<Picture> from_data_url(std::string_view src) {
    std::string_view rest = src.substr(5);  // after "data:"
    size_t comma = rest.find(',');
    if (comma == npos) return std::nullopt;
    std::string_view head = rest.substr(0, comma);
    size_t semi = head.find(';');
    if (semi == npos || head.substr(semi + 1) != "base64") return std::nullopt;
    std::string media = ascii_lower(head.substr(0, semi));
    std::string_view ext;
    if (media == "image/png") ext = "png";
    else if (media == "image/jpeg") ext = "jpeg";
    else if (media == "image/jpg") ext = "jpg";
    else if (media == "image/gif") ext = "gif";
    else if (media == "image/webp") ext = "webp";
    else return std::nullopt;
    auto bytes = base64::decode_strict(unicode::trim(rest.substr(comma + 1)));
    if (!bytes) return std::nullopt;
    return Picture{std::move(*bytes), std::string(ext)};
}

// The text after the last dot of the last path component; none when the component has no dot or
// its only dot is its first character.
std::string path_extension(std::string_view path) {
    size_t slash = path.find_last_of('/');
    std::string_view last = slash == npos ? path : path.substr(slash + 1);
    size_t dot = last.rfind('.');
    if (dot == npos || dot == 0) return {};
    return ascii_lower(last.substr(dot + 1));
}

// Reads a local picture the page names: only a file whose real path lies in the page's folder
// (`folder`, itself a real path) or below it, so that a page cannot pull out files from elsewhere
// by an absolute path, "../" or a symlink; only a regular file within the size cap; and only
// bytes that begin like a picture, so that a text under a picture name does not come back.
std::optional<std::string> read_picture_file(const std::string& path, const std::string& folder) {
    auto real = real_path(path);
    if (!real || !path_within(*real, folder)) return std::nullopt;
    auto bytes = read_regular_file(*real, limits::HTML_LOCAL_PICTURE_MAX_BYTES);
    if (!bytes || !has_picture_signature(*bytes)) return std::nullopt;
    return std::move(bytes).value();
}

// Positions of every "<img" (any case), in order.
std::vector<size_t> img_tag_starts(std::string_view text) {
    std::vector<size_t> out;
    size_t i = 0;
    while ((i = text.find('<', i)) != npos) {
        if (text.size() - i >= 4) {
            std::string_view w = text.substr(i + 1, 3);
            if ((w[0] | 0x20) == 'i' && (w[1] | 0x20) == 'm' && (w[2] | 0x20) == 'g') out.push_back(i);
        }
        ++i;
    }
    return out;
}

// For each start, the first '>' outside quotes after it (npos when the text ends first). One pass
// from the end keeps, for each of the three quote states, where a walk in that state would stop,
// so a page of many unterminated tags is still read once.
std::vector<size_t> img_tag_closes(std::string_view text, const std::vector<size_t>& starts) {
    std::vector<size_t> out(starts.size(), npos);
    size_t none = npos, dq = npos, sq = npos;
    size_t k = starts.size();
    for (size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        const size_t n1 = none, d1 = dq, s1 = sq;
        none = c == '>' ? i : c == '"' ? d1 : c == '\'' ? s1 : n1;
        dq = c == '"' ? n1 : d1;
        sq = c == '\'' ? n1 : s1;
        while (k > 0 && starts[k - 1] == i) out[--k] = none;
    }
    return out;
}

}  // namespace

std::optional<std::string> get_tag_attribute(std::string_view tag, std::string_view name) {
    std::string lower = ascii_lower(tag);
    std::string lname = ascii_lower(name);
    for (char quote : {'"', '\''}) {
        std::string pattern = lname + "=" + quote;
        size_t at = lower.find(pattern);
        if (at == npos) continue;
        size_t begin = at + pattern.size();
        size_t end = tag.find(quote, begin);
        if (end == npos) continue;
        return std::string(tag.substr(begin, end - begin));
    }
    return std::nullopt;
}

std::vector<HtmlImageInfo> collect_html_images(std::string_view text, std::optional<std::string_view> page_path,
                                               ImageList& images) {
    std::vector<HtmlImageInfo> infos;
    const std::vector<size_t> starts = img_tag_starts(text);
    if (starts.empty()) return infos;
    const std::vector<size_t> closes = img_tag_closes(text, starts);

    std::string base;
    std::optional<std::string> folder;  // the real path of base, resolved once; none: nothing is read
    if (page_path) {
        base = std::filesystem::path(std::string(*page_path)).parent_path().string();
        if (base.empty()) base.push_back('.');
        folder = real_path(base);
    }
    std::unordered_set<std::string> known;
    for (const auto& im : images) known.insert(im.name);
    // A page may name one file many times; read it once per call (path -> picture name).
    std::unordered_map<std::string, std::optional<std::string>> file_names;

    size_t from = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t lt = starts[k];
        if (lt < from) continue;
        if (closes[k] == npos) {
            from = lt + 4;
            continue;
        }
        from = closes[k] + 1;
        std::string_view tag = text.substr(lt, closes[k] + 1 - lt);
        auto src = get_tag_attribute(tag, "src");
        if (!src) continue;
        auto alt = get_tag_attribute(tag, "alt");
        if (alt && unicode::is_blank(*alt)) alt.reset();

        std::optional<std::string> name;
        if (starts_with(*src, "data:")) {
            auto pic = from_data_url(*src);
            if (!pic) continue;
            name = image_naming::name_with_ext(pic->bytes, pic->ext);
            if (name && known.insert(*name).second) images.push_back(NamedImage{*name, std::move(pic->bytes)});
        } else if (starts_with(*src, "http://") || starts_with(*src, "https://") || starts_with(*src, "//")) {
            continue;
        } else {
            if (!page_path) continue;  // byte input: no local file is read
            std::string path = (*src)[0] == '/' ? *src : (std::filesystem::path(base) / *src).string();
            std::string ext = path_extension(path);
            if (ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "gif" && ext != "webp") continue;
            auto it = file_names.find(path);
            if (it == file_names.end()) {
                std::optional<std::string> file_name;
                if (auto bytes = folder ? read_picture_file(path, *folder) : std::nullopt) {
                    file_name = image_naming::name_with_ext(*bytes, ext);
                    if (file_name && known.insert(*file_name).second) images.push_back(NamedImage{*file_name, std::move(*bytes)});
                }
                it = file_names.emplace(path, std::move(file_name)).first;
            }
            name = it->second;
        }
        if (!name) continue;
        infos.push_back(HtmlImageInfo{std::move(*name), std::move(alt)});
    }
    return infos;
}

Chunk image_chunk(const HtmlImageInfo& info) {
    Json d = std::move(modes::MetaObject(1).add("source_type", "html")).take();
    return Chunk{info.name, "image",
                 std::move(Meta::object(3)
                               .add(MetaKey::image_name, info.name)
                               .add(MetaKey::alt_text, info.alt)
                               .add(MetaKey::document_metadata, MetaValue(MetaTree(std::move(d)))))};
}

std::string append_picture_links(std::string markdown, const std::vector<HtmlImageInfo>& infos) {
    for (const auto& info : infos) {
        markdown.append("\n\n![](");
        markdown.append(info.name);
        markdown.push_back(')');
    }
    std::string_view t = unicode::trim_start(markdown);
    return std::string(t);
}

}  // namespace brevora::html::images
