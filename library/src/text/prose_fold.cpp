#include "text/prose_fold.h"

#include "codecs/unicode.h"

namespace brevora::text::prose {

void trim_in_place(std::string& s) {
    std::string_view t = unicode::trim(s);
    if (t.size() == s.size()) return;
    size_t lead = static_cast<size_t>(t.data() - s.data());
    s.erase(lead + t.size());
    s.erase(0, lead);
}

void fold_into(RecordList& out, ChunkRecordInput&& r) {
    if (is_prose_kind(r.kind) && r.content.size() <= FOLD_MAX_BYTES && !out.empty() &&
        is_prose_kind(out.back().kind) && out.back().content.size() + r.content.size() <= FOLD_MAX_TOTAL_BYTES) {
        ChunkRecordInput& last = out.back();
        last.content.reserve(last.content.size() + 1 + r.content.size());
        last.content.push_back('\n');
        last.content.append(r.content);
        trim_in_place(last.content);
        last.kind = prose_class(last.content.size());
        return;
    }
    out.push_back(std::move(r));
}

RecordList fold_short_prose(RecordList records) {
    RecordList out;
    out.reserve(records.size());
    for (ChunkRecordInput& r : records) fold_into(out, std::move(r));
    return out;
}

}  // namespace brevora::text::prose
