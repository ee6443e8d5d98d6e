#include "modes/office97/markdown.h"

#include <algorithm>

#include "runtime/huge_pages.h"
#include "codecs/unicode.h"

namespace brevora::modes::office97 {

std::string render_paragraphs_markdown(std::vector<DocParagraph> paragraphs) {
    using Tag = ParagraphKind::Tag;
    // Sized once: a large document's text would otherwise be copied at every doubling.
    size_t room = 0;
    for (const DocParagraph& p : paragraphs) room += p.text.size() + 2 * size_t{p.list_level.value_or(0)} + 9;
    std::string out;
    runtime::reserve_huge(out, room);
    bool first = true;
    auto begin_part = [&] {
        if (!first) out += "\n\n";
        first = false;
    };
    for (const DocParagraph& p : paragraphs) {
        if (p.kind.is(Tag::PageBreak)) {
            begin_part();
            out += "\n\n---\n\n";
            continue;
        }
        std::string_view text = unicode::trim(p.text);
        if (text.empty()) continue;
        begin_part();
        switch (p.kind.tag) {
            case Tag::Heading:
                // As many marks as the level, the level the chunk metadata gives; Markdown has six.
                out.append(std::clamp<size_t>(p.kind.level, 1, 6), '#');
                out += ' ';
                break;
            case Tag::ListItem:
                for (uint8_t i = 0; i < p.list_level.value_or(0); ++i) out += "  ";
                out += "- ";
                break;
            default: break;
        }
        out += text;
    }
    std::string_view rest = unicode::trim(out);
    // Rules at the end separate nothing.
    while (rest.size() >= 5 && rest.substr(rest.size() - 5) == "\n\n---") {
        rest = unicode::trim_end(rest.substr(0, rest.size() - 5));
        if (rest.empty()) break;
    }
    rest = unicode::trim(rest);
    if (rest.empty()) return {};
    // Cut in place rather than copy the whole text once more.
    const size_t start = static_cast<size_t>(rest.data() - out.data());
    out.resize(start + rest.size());
    out.erase(0, start);
    return out;
}

}  // namespace brevora::modes::office97
