// OOXML workbooks: the styles part (which cell styles show dates) and the shared strings table,
// both read at the first sheet read; the strings streamed, never inflated whole.
#include "formats/spreadsheet/reader/ooxml_parts.h"

namespace brevora::spreadsheet::reader::ooxml {

namespace {

// Reads the shared strings part's events into the table: each <si>'s <t> runs joined, phonetic
// runs (<rPh>) skipped. Stops once the table and the string being read pass `limit` bytes.
class SharedStringsWalker {
public:
    SharedStringsWalker(StringArena& strings, uint64_t limit) : strings_(strings), limit_(limit) {}

    // Reads the part through the general reader.
    void walk(xml::Reader& r) {
        xml::Event ev;
        while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
            bool go = true;
            switch (ev.kind) {
                case xml::EventKind::Start:
                case xml::EventKind::Empty:
                    go = open(ev.name, ev.attributes(), ev.kind == xml::EventKind::Empty, r.depth());
                    break;
                case xml::EventKind::End: go = close(ev.name, r.depth()); break;
                default: go = text(ev); break;
            }
            if (!go) return;
        }
    }
    bool over() const { return over_; }

    template <class Attrs>
    bool open(std::string_view qname, const Attrs&, bool empty, size_t depth) {
        const std::string_view local = xml::local_name(qname);
        if (empty) {
            if (is_name(local, "si")) strings_.add("");
        } else if (is_name(local, "si")) {
            in_si_ = true;
            cur_.clear();
        } else {
            runs_.open(local, depth, in_si_);
        }
        return true;
    }
    bool close(std::string_view qname, size_t depth) {
        const std::string_view local = xml::local_name(qname);
        if (is_name(local, "si") && in_si_) {
            in_si_ = false;
            add_current();
        } else {
            runs_.close(local, depth + 1);
        }
        return within();
    }
    bool text(const xml::Event& ev) {
        if (runs_.in_run()) append_event_text(ev, cur_);
        return within();
    }

    // A string of plain_run's shape read at once; anything else, or a string inside a phonetic run,
    // is left to the events.
    ptrdiff_t element(const char* p, const char* e, size_t room, size_t&) {
        if (in_si_ || runs_.in_phonetic() || room < 2 || e - p < 4 || p[1] != 's' || p[2] != 'i' || p[3] != '>')
            return 0;
        const char* q = p + 4;
        std::string_view run;
        if (!plain_run(q, e, "</si>", run)) return 0;
        if (ascii_without_escapes(run) || (run.find('_') == std::string_view::npos && encoding::is_valid_utf8(run))) {
            // Nothing to decode or mend: stored from where it lies.
            if (run.size() + strings_.bytes() > limit_) {
                over_ = true;
                return -1;
            }
            strings_.add(run);
            return q - p;
        }
        cur_.assign(run);
        if (!within()) return -1;
        add_current();
        return within() ? q - p : -1;
    }

private:
    void add_current() {
        decode_x_escapes(cur_);
        make_valid_utf8(cur_);
        strings_.add(cur_);
        cur_.clear();
    }
    bool within() {
        if (cur_.size() + strings_.bytes() <= limit_) return true;
        over_ = true;
        return false;
    }

    StringArena& strings_;
    const uint64_t limit_;
    std::string cur_;
    bool in_si_ = false;
    bool over_ = false;
    StringRuns runs_;
};

}  // namespace

std::optional<ChunkError> OoxmlWorkbook::load_shared() {
    if (shared_loaded_) return shared_error_;
    shared_loaded_ = true;
    const auto [styles_path, strings_path] = shared_parts("xl/styles.xml", "xl/sharedStrings.xml");
    // Styles: which cellXfs show dates. A missing or broken styles part shows none.
    {
        auto text = archive->read(styles_path);
        if (text) {
            std::map<uint32_t, DateShown> custom;  // numFmtId -> what it shows
            std::vector<uint32_t> xf_formats;
            xml::Reader r(*text);
            xml::Event ev;
            size_t in_cell_xfs = 0;
            while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
                std::string_view local = xml::local_name(ev.name);
                if (ev.kind == xml::EventKind::Start && local == "cellXfs") in_cell_xfs = r.depth();
                else if (ev.kind == xml::EventKind::End && local == "cellXfs") in_cell_xfs = 0;
                if (ev.kind != xml::EventKind::Start && ev.kind != xml::EventKind::Empty) continue;
                if (local == "numFmt") {
                    uint32_t id = 0;
                    auto raw_id = xml::attribute_value(ev.attributes(), "numFmtId");
                    auto code = xml::attribute_value(ev.attributes(), "formatCode");
                    if (raw_id && parse_u32(*raw_id, id) && code) custom[id] = date_format_code_shown(decoded(*code));
                } else if (local == "xf" && in_cell_xfs) {
                    uint32_t id = 0;
                    auto raw_id = xml::attribute_value(ev.attributes(), "numFmtId");
                    if (!raw_id || !parse_u32(*raw_id, id)) id = 0;
                    xf_formats.push_back(id);
                }
            }
            date_styles_.reserve(xf_formats.size());
            for (uint32_t id : xf_formats) {
                auto it = custom.find(id);
                date_styles_.push_back(it != custom.end() ? it->second : builtin_date_shown(id));
            }
        } else if (text.error().kind == zip::Error::Kind::Budget) {
            shared_error_ = fail("xl/styles.xml: " + text.error().message);
            return shared_error_;
        }
    }
    // Shared strings, streamed: rich runs joined, phonetic runs skipped, "_xHHHH_" decoded.
    if (!archive->has(strings_path)) return std::nullopt;
    const OutputBudget budget = text_budget(*package);
    const uint64_t left = room();
    zip::DecompressionBudget& inflated = package->budget_ref();
    const zip::DecompressionBudget before = inflated;
    bool over = false;
    {
        auto stream = archive->archive().open_entry(strings_path);
        if (!stream) {
            shared_error_ = fail(strings_path + ": " + stream.error().message);
            return shared_error_;
        }
        // The strings' text is at most the part, and a string mostly takes more than sixteen bytes
        // of it: room for them from the recorded size, a hint only (the arena bounds what it reserves).
        if (auto index = archive->archive().find(strings_path)) {
            const uint64_t size = std::min<uint64_t>(archive->archive().info(*index).size, SIZE_MAX);
            strings_->reserve(static_cast<size_t>(size), static_cast<size_t>(size / 16));
        }
        SharedStringsWalker walker(*strings_, budget.limit());
        MarkupScanner scanner(*stream);
        if (scanner.run(walker) != Scan::Unsure) {
            over = walker.over();
        } else {
            // Read again from the start by the general reader; what the first try inflated does
            // not count twice.
            inflated = before;
            strings_ = std::make_shared<StringArena>();
            auto again = archive->archive().open_entry(strings_path);
            if (!again) {
                shared_error_ = fail(strings_path + ": " + again.error().message);
                return shared_error_;
            }
            TokenCap capped(*again, budget);
            xml::Reader r(capped);
            capped.watch(r);
            SharedStringsWalker events(*strings_, budget.limit());
            events.walk(r);
            over = capped.tripped() || events.over();
            if (!over)
                if (const xml::Error* e = r.error()) shared_error_ = fail(strings_path + ": " + e->describe());
        }
    }
    if (over) shared_error_ = too_much_text(strings_path, left);
    if (shared_error_) strings_ = std::make_shared<StringArena>();
    return shared_error_;
}

}  // namespace brevora::spreadsheet::reader::ooxml
