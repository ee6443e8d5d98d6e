/*
 * Turns a document's blocks into chunks of related paragraphs. Blocks are first lowered to
 * paragraphs with heading, list, code and picture flags; their texts are then cleaned and fed one
 * by one to a grouper that keeps a single open chunk and lets the first matching rule decide
 * whether a paragraph joins it or starts another. Two passes over the finished chunks follow, and
 * their order matters: the first puts small lone chunks in front of the next one and may give it a
 * heading, the second copies headings onto later chunks that have none. The block mode object at
 * the end hands these steps to the shared driver.
 */
#include "formats/docx/modes/semantic.h"

#include "base/core_limits.h"
#include "base/ascii.h"
#include "formats/docx/block_api.h"
#include "formats/docx/images_rels.h"
#include "formats/docx/modes/paragraph_pictures.h"
#include "formats/docx/xml_text.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"
#include "modes/mode.h"

namespace brevora::docx::semantic {

// The chunks' content type: the mode's name.
constexpr std::string_view CONTENT_TYPE = modes::mode_name(modes::Mode::Semantic);

namespace {

// This limit and the next one meet without a gap, so a paragraph is either short or long: 79 bytes
// is short, 80 is long. Lengths are in bytes, so non-ASCII text gets there with fewer characters.
constexpr size_t SHORT_PARAGRAPH_MAX_BYTES = 79;  // "short": at most this long
constexpr size_t LONG_PARAGRAPH_MIN_BYTES = 80;
constexpr size_t SHORT_RUN_LIMIT = 3;
constexpr size_t TINY_PARAGRAPH_BYTES = 30;  // shorter lone chunks are put in front of the next
// The body must be longer than this, so 50 bytes is too little and 51 is enough.
constexpr size_t HEADING_MERGE_MIN_BODY = 50;
constexpr size_t MIN_SHARED_KEYWORDS = 2;

constexpr std::string_view HEADING = "docx_heading", KEYWORDS = "keyword_overlap", SHORT = "short_paragraph",
                           REFERENCE = "reference_continuity", LIST = "list_continuation", SIZE = "size_limit",
                           HEADING_MERGE = "heading_merge", TRANSITION = "transition_break";

// Entries here and in the next table must be lower case, since only the text is lower-cased before
// the comparison.
constexpr std::string_view REFERENCE_WORDS[] = {"this", "it", "they", "these", "that", "those", "its", "their"};
constexpr std::string_view TRANSITIONS[] = {"however",   "nevertheless", "in contrast", "on the other hand",
                                             "meanwhile", "conversely",   "in summary",  "to conclude",
                                             "therefore", "thus",         "hence"};

// The text, leading white space removed and ASCII lower-cased, is the word or begins with it and
// a space, comma or colon.
template <size_t N>
bool opens_with_any(std::string_view text, const std::string_view (&words)[N]) {
    text = unicode::trim_start(text);
    for (std::string_view w : words) {
        // The size test comes first so that the prefix has the word's full length. A failed word
        // does not end the search: "Its" fails on "it" because an "s" follows, then matches "its".
        if (text.size() < w.size() || ascii_lower(text.substr(0, w.size())) != w) continue;
        if (text.size() == w.size()) return true;
        const char next = text[w.size()];
        if (next == ' ' || next == ',' || next == ':') return true;
    }
    return false;
}

// Walks the smaller set and looks each word up in the larger. Counting stops at
// MIN_SHARED_KEYWORDS, so the result says whether the threshold is met, not how many words are
// shared.
size_t shared_count(const KeywordSet& a, const KeywordSet& b) {
    const KeywordSet& small = a.size() <= b.size() ? a : b;
    const KeywordSet& large = a.size() <= b.size() ? b : a;
    size_t n = 0;
    for (const std::string& w : small)
        if (large.count(w) && ++n >= MIN_SHARED_KEYWORDS) break;
    return n;
}

// The main pass: the open chunk with the facts its rules need.
class Grouper {
public:
    // Moves the texts out of the paragraphs and the chunks out of the grouper, so one grouper
    // serves one run.
    std::vector<SemanticChunk> run(std::vector<SemanticParagraph>& paragraphs) {
        for (size_t i = 0; i < paragraphs.size(); ++i) step(paragraphs[i], i == 0);
        // The rules close a chunk only when another one follows, so the last is still open here.
        if (open_) chunks_.push_back(std::move(*open_));
        return std::move(chunks_);
    }

private:
    // Applies the rules in order, and the first match wins. The first paragraph has to open a
    // chunk, because the other branches read or close the open one.
    void step(SemanticParagraph& p, bool first) {
        // Length and spacing are taken before any rule runs, because merging or opening moves the
        // text away and the flags set at the end still need them.
        const bool has_space = p.text.find(' ') != std::string::npos;
        const size_t len = p.text.size();
        const bool is_list = p.is_list, is_heading = p.is_heading;
        if (first) {
            open_new(p, is_heading ? p.heading_level : std::nullopt, is_heading ? HEADING : KEYWORDS);
        } else if (is_heading) {
            close();
            open_new(p, p.heading_level, HEADING);
        } else if (prev_list_ && is_list) {
            merge(p, LIST);
        } else if (opens_with_any(p.text, REFERENCE_WORDS)) {
            merge(p, REFERENCE);
        } else if (opens_with_any(p.text, TRANSITIONS)) {
            // The phrase marks both sides of the break: the chunk that ends here has its reason
            // replaced, and the new one starts with the same reason.
            open_->merge_reason = TRANSITION;
            close();
            // Compares with the keywords of the whole open chunk, not just the previous paragraph,
            // so a topic can be picked up again after a paragraph that lacks its words.
            open_new(p, std::nullopt, TRANSITION);
        } else if (shared_count(open_keys_, keywords_of(p)) >= MIN_SHARED_KEYWORDS) {
            // A short paragraph pulls in the next one. With three short ones at the chunk's end
            // nothing more joins by this rule. With a chunk of three paragraphs that ends in one
            // or two short ones, a long paragraph may still join but a short one may not.
            merge(p, KEYWORDS);
        } else if (prev_short_with_space_ && has_space &&
                   (len >= LONG_PARAGRAPH_MIN_BYTES || open_->paragraphs.size() < 3) && short_run_ < SHORT_RUN_LIMIT) {
            merge(p, SHORT);
        } else {
            close();
            open_new(p, std::nullopt, len >= LONG_PARAGRAPH_MIN_BYTES ? KEYWORDS : SHORT);
        }
        // Updated after the rules, which need the previous paragraph's values. The first paragraph
        // and headings do not count as short, so the short rule cannot attach a paragraph directly
        // to them. The keyword cache belongs to one paragraph and must be dropped before the next.
        prev_list_ = is_list;
        prev_short_with_space_ = !first && !is_heading && len <= SHORT_PARAGRAPH_MAX_BYTES && has_space;
        p_keys_.reset();
    }

    // Extracts on first use, so paragraphs settled by an earlier rule skip the comparison's cost.
    // The text must still be in place on that first call; the reference holds until the cache is
    // reset at the end of the step.
    const KeywordSet& keywords_of(const SemanticParagraph& p) {
        if (!p_keys_) p_keys_ = extract_keywords(p.text);
        return *p_keys_;
    }

    // Keywords, byte count and short run are read before the text is moved into the chunk. No size
    // check is made, so a paragraph over the limit still gets a chunk of its own.
    void open_new(SemanticParagraph& p, std::optional<uint32_t> level, std::string_view reason) {
        open_keys_ = keywords_of(p);
        bytes_ = p.text.size() + 2;
        short_run_ = p.text.size() <= SHORT_PARAGRAPH_MAX_BYTES ? 1 : 0;
        open_ = SemanticChunk{{std::move(p.text)}, std::nullopt, level, reason};
    }

    // Needs an open chunk; callers open the next one right after.
    void close() {
        chunks_.push_back(std::move(*open_));
        open_.reset();
    }

    // Adds the paragraph to the open chunk, or starts a new chunk when the size limit would be
    // passed. The chunk's reason becomes that of the latest merge.
    void merge(SemanticParagraph& p, std::string_view reason) {
        SemanticChunk& c = *open_;
        // A chunk that began with a heading takes its heading text when the first paragraph joins.
        // This must come before the reason is overwritten below, as the reason is what identifies
        // it.
        if (c.paragraphs.size() == 1 && c.merge_reason == HEADING && !c.heading)
            c.heading = metadata_heading(c.paragraphs.front());
        // The sum is the length of the joined text. After two paragraphs of 700 bytes the counter
        // is 1404, so 96 more bytes give exactly 1500 and fit, while 97 do not.
        if (bytes_ + p.text.size() > limits::SEMANTIC_MAX_SIZE) {
            c.merge_reason = SIZE;
            // The chunk reference is dead after this call, hence the return without touching it
            // again.
            close();
            open_new(p, std::nullopt, SIZE);
            return;
        }
        // Keywords and length must be taken before the text is moved into the chunk.
        for (const std::string& w : keywords_of(p)) open_keys_.insert(w);
        bytes_ += p.text.size() + 2;
        short_run_ = p.text.size() <= SHORT_PARAGRAPH_MAX_BYTES ? short_run_ + 1 : 0;
        c.paragraphs.push_back(std::move(p.text));
        c.merge_reason = reason;
    }

    std::vector<SemanticChunk> chunks_;
    std::optional<SemanticChunk> open_;
    KeywordSet open_keys_;               // keywords of the open chunk's paragraphs
    std::optional<KeywordSet> p_keys_;   // keywords of the paragraph being handled, once found
    size_t bytes_ = 0;                   // the open chunk's paragraph bytes plus 2 per paragraph
    size_t short_run_ = 0;               // short paragraphs at the end of the open chunk
    bool prev_list_ = false;
    bool prev_short_with_space_ = false;
};

// A lone heading counts as small whatever its length; other lone paragraphs only below 30 bytes.
bool is_small(const SemanticChunk& c) {
    return c.paragraphs.size() == 1 && (c.merge_reason == HEADING || c.paragraphs.front().size() < TINY_PARAGRAPH_BYTES);
}

// Length of the text as joined, without a tiny first paragraph, which is treated as a title.
// Paragraphs of 5, 20 and 30 bytes give 20 + 2 + 30 = 52, just enough to take a heading in front.
size_t body_length(const SemanticChunk& c) {
    if (c.paragraphs.size() == 1) return c.paragraphs.front().size();
    size_t from = c.paragraphs.front().size() < TINY_PARAGRAPH_BYTES ? 1 : 0;
    size_t n = 0;
    for (size_t i = from; i < c.paragraphs.size(); ++i) n += c.paragraphs[i].size() + (i > from ? 2 : 0);
    return n;
}

// Holds back one small chunk until the next one is known, keeping document order. In a row of
// small chunks only the last can be merged; the earlier ones go out alone.
std::vector<SemanticChunk> merge_headings(std::vector<SemanticChunk> chunks) {
    std::vector<SemanticChunk> out;
    out.reserve(chunks.size());
    std::optional<SemanticChunk> held;
    for (SemanticChunk& c : chunks) {
        if (is_small(c)) {
            if (held) out.push_back(std::move(*held));
            held = std::move(c);
            continue;
        }
        if (held && body_length(c) > HEADING_MERGE_MIN_BODY) {
            // A held chunk has exactly one paragraph, so moving this one takes its whole text. The
            // heading is derived from it first, and a tiny non-heading paragraph can supply it
            // too.
            std::string& lead = held->paragraphs.front();
            if (!c.heading) c.heading = metadata_heading(lead);
            if (!c.heading_level) c.heading_level = held->heading_level;
            c.paragraphs.insert(c.paragraphs.begin(), std::move(lead));
            c.merge_reason = HEADING_MERGE;
            held.reset();
        } else if (held) {
            out.push_back(std::move(*held));
            held.reset();
        }
        out.push_back(std::move(c));
    }
    if (held) out.push_back(std::move(*held));
    return out;
}

// Chunks before the first heading stay without one. The pointer stays valid because the vector
// does not change size during the pass.
void carry_headings(std::vector<SemanticChunk>& chunks) {
    const SemanticChunk* current = nullptr;
    for (SemanticChunk& c : chunks) {
        if (c.heading) {
            current = &c;
        } else if (current) {
            // Text and level are copied as a pair, so the level belongs to the heading it stands
            // beside.
            c.heading = current->heading;
            c.heading_level = current->heading_level;
        }
    }
}

// Heading and level keys are written even when there is no value, so records have the same set of
// keys.
ChunkRecordInput to_record(SemanticChunk c) {
    std::string content = text::join(c.paragraphs, "\n\n");
    Meta meta = Meta::object(5);
    meta.add(MetaKey::section_heading, c.heading ? MetaValue(std::move(*c.heading)) : MetaValue())
        .add(MetaKey::section_heading_level, c.heading_level ? MetaValue(*c.heading_level) : MetaValue())
        .add(MetaKey::paragraph_count, c.paragraphs.size())
        .add(MetaKey::merge_reason, c.merge_reason)
        .add(MetaKey::document_metadata, docx_document_metadata());
    return {std::move(content), std::move(meta)};
}

}  // namespace

std::vector<SemanticParagraph> lower_blocks_to_paragraphs(BlockList blocks) {
    std::vector<SemanticParagraph> out;
    out.reserve(blocks.size());
    for (DocxBlock& b : blocks) {
        // The trimmed text is a view into the block, which therefore has to keep its text until
        // the paragraph has its own copy.
        SemanticParagraph p;
        p.is_code = is_code_paragraph(b);
        std::string_view text = p.is_code ? trim_code(b.text) : unicode::trim(b.text);
        // Tables leave early and carry text only: no heading, list or picture data is taken from
        // the block.
        if (b.is_table) {
            if (text.empty()) continue;
            p.text = std::string(text);
            out.push_back(std::move(p));
            continue;
        }
        if (text.empty() && !b.has_drawing) continue;
        p.image_rel_id = std::move(b.first_image_rel_id);
        p.has_image = b.has_drawing;
        if (text.empty()) {
            p.text = image_marker(b.first_image_alt);
        } else {
            p.heading_level = docx_heading_level(b.style, b.outline_level);
            p.is_heading = p.heading_level.has_value();
            p.is_list = b.is_list;
            // The list dash is added before the picture marker is worked in, so the marker call
            // sees the finished item text.
            p.text = text_with_image_marker(b.is_list ? "- " + std::string(text) : std::string(text), b.has_drawing,
                                            b.first_image_alt);
        }
        out.push_back(std::move(p));
    }
    return out;
}

// Digits, punctuation and non-ASCII bytes end a word: "co-operative" yields "co", which is too
// short, and "operative".
KeywordSet extract_keywords(std::string_view text) {
    KeywordSet out;
    auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    size_t i = 0;
    while (i < text.size()) {
        if (!is_letter(text[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && is_letter(text[i])) ++i;
        if (i - start < 5) continue;
        // Lower-cased before the stop word test and the insert, so words that differ only in case
        // count as one.
        std::string word = ascii_lower(text.substr(start, i - start));
        if (!text::is_stop_word(word)) out.insert(std::move(word));
    }
    return out;
}

RecordList build_semantic_chunks(std::vector<SemanticParagraph> paragraphs) {
    std::vector<SemanticParagraph> kept;
    kept.reserve(paragraphs.size());
    for (SemanticParagraph& p : paragraphs) {
        // Code keeps its line breaks and indentation. Dropping empty texts afterwards means the
        // grouper gets no blank paragraphs.
        if (!p.is_code) p.text = unicode::collapse_white_space(p.text);
        if (!p.text.empty()) kept.push_back(std::move(p));
    }
    RecordList out;
    if (kept.empty()) return out;
    std::vector<SemanticChunk> chunks = merge_headings(Grouper().run(kept));
    carry_headings(chunks);
    out.reserve(chunks.size());
    for (SemanticChunk& c : chunks) out.push_back(to_record(std::move(c)));
    return out;
}

namespace {

// A drawing without a relationship id has no image to look up, so both are required.
bool is_picture(const SemanticParagraph& p) { return p.has_image && p.image_rel_id; }

}  // namespace

// Constant initialization makes the object ready before any dynamic initializer runs, so other
// static objects may use it.
constinit const BlockMode<SemanticParagraph> MODE{CONTENT_TYPE, lower_blocks_to_paragraphs, is_picture,
                                                  build_semantic_chunks};

}  // namespace brevora::docx::semantic
