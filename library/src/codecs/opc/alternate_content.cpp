/*
 * Decides which branch of each alternate-content block a reader sees, using a stack of open blocks
 * so that they can nest. The reader asks skipping() first and passes only the events it keeps to
 * start() and end(), with its depth and running output count.
 */
#include "codecs/opc/alternate_content.h"

namespace brevora::opc {

bool AlternateContent::skipping(const xml::Event& ev, size_t depth) {
    // The end of the input is never skipped: a reader loop waiting for it would spin on it.
    if (!skip_until_ || ev.kind == xml::EventKind::Eof) return false;
    // The closing tag is still dropped. A branch starting at depth 3 sets the limit to 2, the
    // depth reported after its end tag.
    if (ev.kind == xml::EventKind::End && depth == *skip_until_) skip_until_.reset();
    return true;
}

bool AlternateContent::start(std::string_view name, size_t depth, uint64_t added) {
    if (name == "AlternateContent") {
        frames_.push_back(Frame{depth});
        return true;
    }
    if (frames_.empty() || depth != frames_.back().depth + 1) return false;
    Frame& f = frames_.back();
    if (name == "Choice") {
        if (f.choice_taken) {
            skip_until_ = depth - 1;
        } else {
            f.choice_taken = true;
            f.in_choice = true;
            f.mark = added;
        }
        return true;
    }
    if (name == "Fallback") {
        if (f.choice_added) skip_until_ = depth - 1;
        return true;
    }
    return false;
}

bool AlternateContent::end(std::string_view name, size_t depth, uint64_t added) {
    if (frames_.empty()) return false;
    Frame& f = frames_.back();
    if (name == "AlternateContent" && depth + 1 == f.depth) {
        frames_.pop_back();
        return true;
    }
    if (name == "Choice" && depth == f.depth && f.in_choice) {
        f.in_choice = false;
        // Comparing counts shows whether the Choice produced output, which decides if a later
        // Fallback is skipped.
        f.choice_added = added != f.mark;
        return true;
    }
    return false;
}

}  // namespace brevora::opc
