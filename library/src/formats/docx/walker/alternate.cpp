/*
 * Decides which branch of an AlternateContent element is read, so content written in several forms
 * is taken once. AlternateContent keeps a stack of open elements by depth, fed by start and end in
 * document order. without_unread_branches drives it over a whole part and copies the text around
 * the skipped branches.
 */
#include "formats/docx/walker/alternate.h"

#include <algorithm>
#include <optional>

#include "formats/docx/walker/harvest.h"

namespace brevora::docx::walker {

namespace {

// Requires prefixes of an alternate-content choice this walker can read: drawing shapes, groups,
// canvases and the later Word markup it treats like the base one.
bool choice_readable(std::string_view requires_list) {
    static constexpr std::string_view known[] = {"wps", "wpg", "wpc", "wp14", "w14", "w15", "a14"};
    // "wps wp14" is readable, "wps xyz" is not, and an empty list is not either.
    bool any = false;
    size_t i = 0;
    while (i < requires_list.size()) {
        while (i < requires_list.size() && requires_list[i] == ' ') ++i;
        size_t j = i;
        while (j < requires_list.size() && requires_list[j] != ' ') ++j;
        if (j > i) {
            std::string_view p = requires_list.substr(i, j - i);
            if (std::find(std::begin(known), std::end(known), p) == std::end(known)) return false;
            any = true;
        }
        i = j;
    }
    return any;
}

}  // namespace

AlternateContent::Step AlternateContent::start(const xml::Event& ev, std::string_view local, size_t depth, bool empty) {
    // An empty element has no end event to remove its frame, so none is pushed.
    if (local == "AlternateContent" && !empty) {
        frames_.push_back({depth});
        return Step::Taken;
    }
    // The depth already counts a start tag but not an empty one; after this both compare as
    // children of the frame.
    const size_t own_depth = empty ? depth + 1 : depth;
    if ((local != "Choice" && local != "Fallback") || frames_.empty() || frames_.back().depth + 1 != own_depth)
        return Step::Element;
    Frame& f = frames_.back();
    // The first readable choice wins, and a fallback is taken only when nothing before it was.
    bool take = !f.chosen;
    if (take && local == "Choice") {
        std::optional<std::string_view> req = first_attr(ev, "Requires");
        take = req && choice_readable(*req);
    }
    if (take) f.chosen = true;
    return take ? Step::Taken : Step::Skipped;
}

void AlternateContent::end(size_t depth) {
    if (!frames_.empty() && frames_.back().depth == depth) frames_.pop_back();
}

std::string without_unread_branches(std::string_view xml_text) {
    if (xml_text.find("AlternateContent") == std::string_view::npos) return std::string(xml_text);
    xml::Reader reader(xml_text);
    xml::Event ev;
    AlternateContent alts;
    std::string out;
    // event_at is the end of the previous event and so the start of the current one.
    size_t depth = 0, kept_from = 0, event_at = 0;
    size_t skip_to = 0;  // the depth of the branch being cut out, else 0
    while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
        const size_t event_end = static_cast<size_t>(reader.position());
        const bool start = ev.kind == xml::EventKind::Start, empty = ev.kind == xml::EventKind::Empty;
        if (start) ++depth;
        if (ev.kind == xml::EventKind::End) {
            if (skip_to == depth) {
                skip_to = 0;
                kept_from = event_end;
            } else if (skip_to == 0) {
                // Has to run before the depth drops. Inside a skipped branch it is left out,
                // because no frame was pushed there.
                alts.end(depth);
            }
            if (depth > 0) --depth;
        } else if (skip_to == 0 && (start || empty) &&
                   alts.start(ev, xml::local_name(ev.name), depth, empty) == AlternateContent::Step::Skipped) {
            out.append(xml_text.substr(kept_from, event_at - kept_from));
            kept_from = event_end;
            // An empty branch is already cut out whole, so there is no end tag to wait for.
            if (start) skip_to = depth;
        }
        event_at = event_end;
    }
    // After a parse error the cuts may be misplaced, so the whole text is returned unchanged.
    if (reader.error()) return std::string(xml_text);
    out.append(xml_text.substr(std::min(kept_from, xml_text.size())));
    return out;
}

}  // namespace brevora::docx::walker
