// The outputs of a code cell: streams, errors, rich displays and their PNG pictures.
#include <fmt/format.h>

#include "base/core_limits.h"
#include "formats/ipynb/extract.h"
#include "formats/ipynb/text_pieces.h"
#include "codecs/unicode.h"
#include "text/markdown_escape.h"

namespace brevora::ipynb::extract {

namespace {

using json_reader::Value;

// The traceback lines joined by "\n" with every ANSI control sequence (ESC "[" up to and including
// the first byte in 0x40..0x7E) removed, in one pass. A sequence may run across lines; one left
// open drops the rest. An ESC not followed by "[" stays.
std::string traceback_text(Value traceback) {
    std::string out;
    if (!traceback.is_array()) return out;
    enum class State { Text, Escape, Sequence } state = State::Text;
    auto feed = [&](char ch) {
        const auto b = static_cast<unsigned char>(ch);
        switch (state) {
            case State::Text:
                if (b == 0x1B) state = State::Escape;
                else out.push_back(ch);
                break;
            case State::Escape:
                if (ch == '[') {
                    state = State::Sequence;
                } else {
                    out.push_back('\x1B');
                    if (b == 0x1B) break;  // this one may open a sequence in turn
                    out.push_back(ch);
                    state = State::Text;
                }
                break;
            case State::Sequence:
                if (b >= 0x40 && b <= 0x7E) state = State::Text;
                break;
        }
    };
    bool first = true;
    for (size_t i = 0; i < traceback.size(); ++i) {
        Value e = traceback.element(i);
        if (!e.is_string()) continue;
        if (!first) feed('\n');
        first = false;
        for (char ch : e.as_string()) feed(ch);
    }
    if (state == State::Escape) out.push_back('\x1B');
    return out;
}

// Markup removed (everything from "<" to the next ">", and any stray ">"), white space runs made
// one space, the ends trimmed: all in one pass. The text only grows by kept characters, so the
// pass stops once it holds one character more than the cap keeps.
std::string strip_markup(const TextPieces& html) {
    std::string out;
    bool in_tag = false;
    bool pending_space = false;
    size_t kept = 0;
    for (auto p : html.parts) {
        size_t i = 0;
        while (i < p.size()) {
            if (kept > limits::IPYNB_OUTPUT_CAP_CHARS) return out;
            if (in_tag) {
                // Only its end counts, and a ">" byte is always that character in UTF-8: the
                // tag is skipped in one search instead of character by character.
                const size_t close = p.find('>', i);
                if (close == std::string_view::npos) break;
                in_tag = false;
                i = close + 1;
                continue;
            }
            const size_t at = i;
            const char32_t c = unicode::next_cp(p, i);
            if (c == '<') {
                in_tag = true;
                continue;
            }
            if (c == '>') continue;
            if (unicode::is_white_space(c)) {
                pending_space = !out.empty();
                continue;
            }
            if (pending_space) {
                out.push_back(' ');
                ++kept;
            }
            pending_space = false;
            // The printable ASCII characters after it (no white space, no markup) are kept with
            // it in one append, up to the one past the cap at most.
            size_t end = i;
            const size_t room = kept < limits::IPYNB_OUTPUT_CAP_CHARS ? limits::IPYNB_OUTPUT_CAP_CHARS - kept : 0;
            while (end < p.size() && end - i < room) {
                const auto b = static_cast<unsigned char>(p[end]);
                if (b <= 0x20 || b >= 0x7F || b == '<' || b == '>') break;
                ++end;
            }
            out.append(p.substr(at, end - at));
            kept += 1 + (end - i);
            i = end;
        }
    }
    return out;
}

void render_rich(Value data, IpynbDoc& doc, uint64_t& picture_counter) {
    std::string& out = doc.markdown;
    if (auto png = data.find("image/png")) {
        if (auto bytes = read_picture(TextPieces::of(*png), doc.keep_pictures)) {
            ++picture_counter;
            std::string name = fmt::format("output_image_{}.png", picture_counter);
            out += "![](";
            out += name;
            out += ")\n\n";
            if (doc.keep_pictures) doc.images.push_back(NamedImage{std::move(name), std::move(*bytes)});
        }
    }
    std::string text = cap(strip_markup(TextPieces::of(lookup(data, "text/html"))));
    if (text.empty()) text = trimmed_capped(TextPieces::of(lookup(data, "text/markdown")), true);
    if (text.empty()) text = trimmed_capped(TextPieces::of(lookup(data, "text/x-rst")), true);
    if (!text.empty()) {
        out += text;
        out += "\n\n";
        return;
    }
    const OpenFence fence = open_fence(doc, {});
    append_trimmed_end_capped(out, lookup(data, "text/plain"));
    close_fence(doc, fence);
}

// The entries of an output the writer reads, and where output_entries puts them.
constexpr std::array<std::string_view, 4> OUTPUT_KEYS = {"output_type", "text", "traceback", "data"};
enum OutputKey : size_t { OUTPUT_TYPE, TEXT, TRACEBACK, DATA };

// An output's entries in OUTPUT_KEYS order, each key told apart by its length first: an output's
// other entries ("name", "metadata", "execution_count") mostly cost one test.
Entries<OUTPUT_KEYS.size()> output_entries(Value o) {
    return entries_where<OUTPUT_KEYS.size()>(o, [](std::string_view key) -> size_t {
        switch (key.size()) {
        case 11: return key == OUTPUT_KEYS[OUTPUT_TYPE] ? OUTPUT_TYPE : OUTPUT_KEYS.size();
        case 4: return key == OUTPUT_KEYS[TEXT] ? TEXT : key == OUTPUT_KEYS[DATA] ? DATA : OUTPUT_KEYS.size();
        case 9: return key == OUTPUT_KEYS[TRACEBACK] ? TRACEBACK : OUTPUT_KEYS.size();
        default: return OUTPUT_KEYS.size();
        }
    });
}

}  // namespace

std::string join_source(Value v) { return TextPieces::of(v).joined(); }

std::string cap(std::string_view text) {
    const size_t cut = unicode::byte_offset_of_char(text, limits::IPYNB_OUTPUT_CAP_CHARS);
    if (cut >= text.size()) return std::string(text);
    std::string out(text.substr(0, cut));
    out += TRUNCATION_NOTE;
    return out;
}

OpenFence open_fence(IpynbDoc& doc, std::string_view info) {
    std::string& out = doc.markdown;
    const size_t begin = out.size();
    if (info.empty()) {
        out.append("```\n", 4);  // an output's fence: one append
    } else {
        out.append("```", 3);
        out.append(info);
        out.push_back('\n');
    }
    return OpenFence{begin, out.size()};
}

void close_fence(IpynbDoc& doc, OpenFence fence) {
    std::string& out = doc.markdown;
    if (out.size() == fence.body) {
        out.resize(fence.begin);
        return;
    }
    if (std::string_view(out).substr(fence.body).find("```") != std::string_view::npos) {
        // Code holding backticks of its own gets a longer fence, which its lines cannot close.
        const std::string longer = text::md_escape::code_fence(std::string_view(out).substr(fence.body));
        out.insert(fence.begin, longer.size() - 3, '`');
        out.push_back('\n');
        out.append(longer).append("\n\n");
    } else {
        // The closing backticks and the blank line after them in one append.
        out.append("\n```\n\n", 6);
    }
    doc.fences.emplace_back(fence.begin, out.size() - 2);
}

void render_outputs(Value outputs, IpynbDoc& doc, uint64_t& picture_counter) {
    if (!outputs.is_array()) return;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const auto output = output_entries(outputs.element(i));
        const std::string_view type = output[OUTPUT_TYPE].as_string();
        if (type == "stream") {
            const OpenFence fence = open_fence(doc, {});
            append_trimmed_end_capped(doc.markdown, output[TEXT]);
            close_fence(doc, fence);
        } else if (type == "error") {
            const std::string tb = traceback_text(output[TRACEBACK]);
            const OpenFence fence = open_fence(doc, {});
            append_trimmed_capped(doc.markdown, TextPieces{{tb}}, true);
            close_fence(doc, fence);
        } else if (type == "display_data" || type == "execute_result") {
            const Value data = output[DATA];
            if (data.is_object()) render_rich(data, doc, picture_counter);
        }
    }
}

}  // namespace brevora::ipynb::extract
