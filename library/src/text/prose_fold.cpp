#include "text/prose_fold.h"

#include <cstddef>

#include "codecs/unicode.h"

namespace brevora::text::prose {

void trim_in_place(std::string& s) {
    std::string_view t = unicode::trim(s);
    if (t.size() == s.size()) return;
    size_t lead = static_cast<size_t>(t.data() - s.data());
    s.erase(lead + t.size());
    s.erase(0, lead);
}

namespace {

// Folds `r` into `last` when both are prose and `r` is short enough; whether it did.
bool folded(ChunkRecordInput& last, const ChunkRecordInput& r) {
    if (!is_prose_kind(r.kind) || r.content.size() > FOLD_MAX_BYTES || !is_prose_kind(last.kind) ||
        last.content.size() + r.content.size() > FOLD_MAX_TOTAL_BYTES)
        return false;
    last.content.reserve(last.content.size() + 1 + r.content.size());
    last.content.push_back('\n');
    last.content.append(r.content);
    trim_in_place(last.content);
    last.kind = prose_class(last.content.size());
    return true;
}

}  // namespace

void fold_into(RecordList& out, ChunkRecordInput&& r) {
    if (!out.empty() && folded(out.back(), r)) return;
    out.push_back(std::move(r));
}

RecordList fold_short_prose(RecordList records) {
    // In the list itself: what is kept moves down over what folded, and a large page's records get
    // no second list to fault in.
    size_t kept = 0;
    for (ChunkRecordInput& r : records) {
        if (kept > 0 && folded(records[kept - 1], r)) continue;
        if (&records[kept] != &r) records[kept] = std::move(r);
        ++kept;
    }
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
    return records;
}

}  // namespace brevora::text::prose
