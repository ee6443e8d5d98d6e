/*
 * Sorts the leaves of a parsed part tree into what a reader shows as text, what it shows as HTML
 * and what it lists as attachments. The flat part array is first turned into child lists, which
 * are then walked in document order with an explicit stack of frames, one per open multipart. A
 * frame carries which body lists still accept parts and how long they were on entry, so that an
 * alternative lacking one form can borrow the other. Part kinds must be settled before the walk,
 * because they decide what is entered as a multipart. The lists hold indices into m.parts, and one
 * index may stand in several of them.
 */
#include "formats/mail/mime/structure.h"

#include <string>
#include <vector>

namespace brevora::mail::mime {

namespace {

// The type the lists go by: a missing Content-Type is text/plain (message/rfc822 in a digest),
// and a multipart that could not be split is text/plain too.
std::string effective_type(const Message& m, const Part& p) {
    if (!p.content_type) {
        const bool digest = p.parent != NO_PARENT && m.parts[p.parent].content_type &&
                            m.parts[p.parent].content_type->type == "multipart" &&
                            m.parts[p.parent].content_type->subtype == "digest";
        return digest ? "message/rfc822" : "text/plain";
    }
    // tree.cpp gives a multipart the kind Text when it has no boundary or no delimiter was found.
    // One nested too deeply is Binary instead, keeps its multipart type here and so ends up among
    // the attachments.
    if (p.content_type->type == "multipart" && p.kind == BodyKind::Text) return "text/plain";
    return p.content_type->type + "/" + p.content_type->subtype.value_or("");
}

// Compares the declared type only: a part without Content-Type matches nothing here, whereas
// effective_type would supply a default.
bool has_type(const Part& p, std::string_view type, std::string_view sub) {
    return p.content_type && p.content_type->type == type && p.content_type->subtype == sub;
}

// Whether a text/enriched part is read as body text: it is plain text once its commands are
// dropped, unless it is the alternative of a plain or HTML part, which then says the same.
bool enriched_body(const Message& m, size_t idx, const std::vector<size_t>& siblings, bool in_alternative) {
    if (!in_alternative) return true;
    for (size_t k : siblings)
        if (k != idx && (effective_type(m, m.parts[k]) == "text/plain" || has_type(m.parts[k], "text", "html")))
            return false;
    return true;
}

bool inline_media(std::string_view t) {
    return t.substr(0, 6) == "image/" || t.substr(0, 6) == "audio/" || t.substr(0, 6) == "video/";
}

// An empty name counts as none, and a name in either header is enough.
bool has_name(const Part& p) {
    auto named = [](const Params& ps, std::string_view key) {
        auto v = ps.get(key);
        return v && !v->empty();
    };
    return (p.content_disposition && named(p.content_disposition->params, "filename")) ||
           (p.content_type && named(p.content_type->params, "name"));
}

// One multipart in progress. `parts` borrows a child list that must stay in place during the walk.
// text_on and html_on tell whether leaves still go to that list; the two lengths are the list
// sizes on entry, so anything beyond them was added inside this multipart.
struct Frame {
    const std::vector<size_t>* parts;
    size_t i = 0;
    std::string multipart_type;
    bool in_alternative = false;
    bool text_on = true;
    bool html_on = true;
    size_t text_length = 0;
    size_t html_length = 0;
};

}  // namespace

void build_structure(Message& m) {
    m.text_body.clear();
    m.html_body.clear();
    m.attachments.clear();
    if (m.parts.empty()) return;
    std::vector<std::vector<size_t>> children(m.parts.size());
    // Starts at 1 because part 0 is the root. Parts are stored in the order they were read, so
    // each child list is in document order.
    for (size_t k = 1; k < m.parts.size(); ++k)
        if (m.parts[k].parent != NO_PARENT) children[m.parts[k].parent].push_back(k);
    const std::vector<size_t> top = {0};
    auto& text = m.text_body;
    auto& html = m.html_body;
    auto& att = m.attachments;

    std::vector<Frame> stack;
    // The root is treated as the sole child of an imaginary "mixed" multipart, so a message with a
    // single part needs no separate case.
    stack.push_back(Frame{&top, 0, "mixed", false, true, true, 0, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.i == f.parts->size()) {
            // If an alternative added to just one list, the other gets the same parts. With a lone
            // HTML part, html grows from 0 to 1 while text stays at 0, so the HTML index is copied
            // to text. The second test then fails, as html did grow.
            if (f.multipart_type == "alternative" && f.text_on && f.html_on) {
                if (f.text_length == text.size() && f.html_length != html.size())
                    for (size_t k = f.html_length; k < html.size(); ++k) text.push_back(html[k]);
                if (f.html_length == html.size() && f.text_length != text.size())
                    for (size_t k = f.text_length; k < text.size(); ++k) html.push_back(text[k]);
            }
            stack.pop_back();
            continue;
        }
        // Advanced before a child frame is pushed, so the walk resumes at the next sibling once
        // that child is popped.
        const size_t pos = f.i++;
        const size_t idx = (*f.parts)[pos];
        const Part& p = m.parts[idx];
        std::string type = effective_type(m, p);
        if (type == "text/enriched") {
            if (!enriched_body(m, idx, *f.parts, f.multipart_type == "alternative")) continue;
            type = "text/plain";
        }
        // The first child may carry a name and still be body text; later text parts may not. In a
        // mixed multipart, a text/plain named "a.txt" is an attachment at position 1 but body text
        // at position 0. In a related one, only position 0 can be inline.
        const bool is_inline =
            !(p.content_disposition && p.content_disposition->type == "attachment") &&
            (type == "text/plain" || type == "text/html" || inline_media(type)) &&
            (pos == 0 || (f.multipart_type != "related" && (inline_media(type) || !has_name(p))));

        if (p.kind == BodyKind::Multipart) {
            std::string sub = p.content_type->subtype.value_or("");
            // The child gets copies of the flags, so switching a list off inside it does not
            // affect its parent.
            Frame child{&children[idx], 0, sub, f.in_alternative || sub == "alternative", f.text_on, f.html_on,
                        text.size(), html.size()};
            stack.push_back(std::move(child));  // `f` is not used after this
        } else if (is_inline) {
            if (f.multipart_type == "alternative") {
                if (type == "text/plain") text.push_back(idx);
                else if (type == "text/html") html.push_back(idx);
                else att.push_back(idx);
                continue;
            }
            // Deeper inside an alternative, the first text leaf shows which version this multipart
            // is: plain text shuts the HTML list for itself and later siblings, HTML the text
            // list. Outside alternatives both stay open, and a leaf goes to both.
            if (f.in_alternative) {
                if (type == "text/plain") f.html_on = false;
                if (type == "text/html") f.text_on = false;
            }
            if (f.text_on) text.push_back(idx);
            if (f.html_on) html.push_back(idx);
            // Media missing from one list is also attached, so a reader of the other version can
            // still reach it.
            if ((!f.text_on || !f.html_on) && inline_media(type)) att.push_back(idx);
        } else {
            att.push_back(idx);
        }
    }
    // An index in both lists is changed once, since the second visit no longer finds Binary.
    for (auto* list : {&text, &html})
        for (size_t idx : *list)
            if (m.parts[idx].kind == BodyKind::Binary) m.parts[idx].kind = BodyKind::InlineBinary;
}

}  // namespace brevora::mail::mime
