/*
 * Walks the source blocks once, in order, and appends records to one list, whose length is the
 * next record's chunk index. Sentences from prose and list lines gather in an open group, which is
 * flushed when it is full or when a heading, a table, a code block or a one-record list arrives.
 * The flush has to come before the heading stack changes and before the next record's metadata is
 * built, or the group would carry the wrong heading and index. The last group has no such trigger,
 * so finish() must follow the last block.
 */
#include "modes/sentence.h"

#include <string>
#include <utility>

#include "text/blocks/markdown/sentence_split.h"
#include "text/headings.h"
#include "base/json.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::modes {

using text::HeadingSnapshot;
using text::HeadingTracker;

namespace {

// One collected sentence. Its heading data is that of its run: every heading closes the run before
// it changes the stack, so a run shares one heading snapshot and none is kept per sentence.
struct IndexedSentence {
    // A view into the block or into a local text of the caller, so add_sentence() has to copy it
    // before that text goes away.
    std::string_view text;
    uint64_t block_index = 0;
    uint64_t paragraph_index = 0;
};

class SentenceBuilder {
public:
    SentenceBuilder(const SentenceRules& rules, uint64_t per_chunk, Json document_metadata)
        : rules_(rules), per_chunk_(per_chunk), document_metadata_(std::move(document_metadata)) {}

    void add_block(SourceBlock& block);

    // Flushes the last group, which may be short, and moves the list out, so it is called once,
    // after the last add_block().
    text::markdown::SpannedRecordList finish() {
        flush_sentences();
        return std::move(records_);
    }

private:
    void add_list(SourceBlock& block);
    void add_prose(SourceBlock& block);
    void add_sentence(IndexedSentence sentence);
    void flush_sentences();
    Meta sentence_metadata(uint64_t count, uint64_t paragraph_index);
    Meta sentence_template_;
    // The heading generation the template was built for; the starting value stands for no template
    // yet.
    uint64_t template_generation_ = ~uint64_t{0};
    Meta body_metadata() const;
    Meta heading_metadata() const;
    void push(RecordKind kind, std::string content, Meta metadata, text::markdown::BlockSpan span) {
        records_.push_back(text::markdown::SpannedRecord{span, ChunkRecordInput{std::move(content), std::move(metadata), kind}});
    }
    // The index the next pushed record will get, so it has to be read after any flush and before
    // the push.
    uint64_t chunk_index() const { return records_.size(); }

    const SentenceRules& rules_;
    const uint64_t per_chunk_;
    const Json document_metadata_;
    HeadingTracker headings_;
    text::markdown::SpannedRecordList records_;
    // Numbers the blocks that are not headings (and, where the rules say so, not passed over).
    uint64_t paragraph_count_ = 0;
    // The open group: sentences collected since the last flush, fewer than per_chunk_. Cutting the
    // run into groups from its start, a group is complete the moment it is full, so it is emitted
    // then; the run itself is never held.
    std::string group_;
    uint64_t group_size_ = 0;
    uint64_t group_paragraph_ = 0;
    text::markdown::BlockSpan group_span_;
};

void SentenceBuilder::add_block(SourceBlock& block) {
    const text::markdown::BlockSpan own{block.index, block.index};
    switch (block.role) {
        case BlockRole::Heading:
            // The group's metadata reads the current heading, which must still be the one its
            // sentences stood under.
            flush_sentences();
            headings_.push(block.level, block.title);
            push(RecordKind::Heading, std::move(block.title), heading_metadata(), own);
            return;
        case BlockRole::Table:
        case BlockRole::Code:
            flush_sentences();
            push(block.role == BlockRole::Table ? RecordKind::Table : RecordKind::CodeBlock, std::move(block.text),
                 body_metadata(), own);
            // Tables and code blocks use up a paragraph number although their own records do not
            // carry it: prose, table, prose are numbered 0, 1, 2, and the second prose block
            // reports 2.
            ++paragraph_count_;
            return;
        case BlockRole::List: add_list(block); return;
        case BlockRole::Prose: add_prose(block); return;
    }
}

void SentenceBuilder::add_list(SourceBlock& block) {
    if (rules_.lists == ListSentences::LinesAreSentences) {
        std::string_view text = block.text;
        // For "a\n\nb" the lines start at 0, 2 and 3: "a" is kept, the empty line is dropped, and
        // "b" ends at the text's size, 4, which moves pos to 5 and ends the loop. An empty text
        // gives one empty line and no sentence.
        for (size_t pos = 0; pos <= text.size();) {
            size_t nl = text.find('\n', pos);
            if (nl == std::string_view::npos) nl = text.size();
            std::string_view line = unicode::trim(text.substr(pos, nl - pos));
            if (!line.empty()) add_sentence({line, block.index, paragraph_count_});
            pos = nl + 1;
        }
        ++paragraph_count_;
        return;
    }
    auto text = take_body_text(block, rules_.body);
    // Returning before the flush lets the open group run on across a list that gives no text.
    if (!text) return;
    flush_sentences();
    push(RecordKind::BulletList, std::move(*text), sentence_metadata(0, paragraph_count_), {block.index, block.index});
    ++paragraph_count_;
}

// Nothing is flushed between prose blocks, so one group can hold sentences of several paragraphs;
// its metadata names only the paragraph of the first.
void SentenceBuilder::add_prose(SourceBlock& block) {
    auto text = take_body_text(block, rules_.body);
    if (!text) return;
    if (rules_.splitter == SentenceSplitter::MarkdownAware) {
        text::markdown::sentence::MdSentenceCursor cursor(*text);
        while (auto s = cursor.next()) add_sentence({*s, block.index, paragraph_count_});
    } else {
        for (std::string_view s : text::split_sentence_views(*text)) add_sentence({s, block.index, paragraph_count_});
    }
    ++paragraph_count_;
}

void SentenceBuilder::add_sentence(IndexedSentence sentence) {
    if (group_size_ == 0) {
        group_paragraph_ = sentence.paragraph_index;
        group_span_ = {sentence.block_index, sentence.block_index};
    } else {
        group_.push_back(' ');
    }
    group_.append(sentence.text);
    group_span_.last = sentence.block_index;
    // With per_chunk_ 2, a run of five sentences gives groups of 2 and 2 here, and the fifth waits
    // for the next flush from outside.
    if (++group_size_ == per_chunk_) flush_sentences();
}

void SentenceBuilder::flush_sentences() {
    if (group_size_ == 0) return;
    // Taken while the group is still counted and not yet pushed, so the chunk index is the group's
    // own place in the list.
    Meta metadata = sentence_metadata(group_size_, group_paragraph_);
    push(RecordKind::Sentence, std::move(group_), std::move(metadata), group_span_);
    // A moved-from string has unspecified contents, so it is cleared before reuse. The paragraph
    // number and the span need no reset: the first sentence of the next group overwrites them.
    group_.clear();
    group_size_ = 0;
}

// The heading fields and the document metadata stay the same between headings, so they are built
// once per heading generation and copied for each record. A list kept as one record passes a count
// of 0.
Meta SentenceBuilder::sentence_metadata(uint64_t count, uint64_t paragraph_index) {
    if (template_generation_ != headings_.generation()) {
        const HeadingSnapshot& h = headings_.current();
        Meta m = Meta::object(8);
        m.add(MetaKey::sentences_per_chunk, per_chunk_)
            .add(MetaKey::actual_sentence_count, count)
            .add(MetaKey::chunk_index, chunk_index())
            .add(MetaKey::source_paragraph_index, paragraph_index)
            .add(MetaKey::section_heading, MetaValue(h.section_heading))
            .add(MetaKey::heading_path, MetaValue(h.heading_path));
        if (rules_.section_level_on_body) m.add(MetaKey::section_level, h.section_level);
        m.add(MetaKey::document_metadata, MetaValue(document_metadata_));
        sentence_template_ = std::move(m);
        template_generation_ = headings_.generation();
    }
    Meta out = sentence_template_;
    auto& entries = out.entries();
    // The entries are patched by position: 1, 2 and 3 are the count, chunk index and paragraph
    // index in the order the template adds them. A key added before or among these must shift the
    // numbers here too.
    entries[1].value = count;
    entries[2].value = chunk_index();
    entries[3].value = paragraph_index;
    return out;
}

Meta SentenceBuilder::body_metadata() const {
    const HeadingSnapshot& h = headings_.current();
    Meta m = Meta::object(5);
    m.add(MetaKey::section_heading, MetaValue(h.section_heading)).add(MetaKey::heading_path, MetaValue(h.heading_path));
    if (rules_.section_level_on_body) m.add(MetaKey::section_level, h.section_level);
    m.add(MetaKey::chunk_index, chunk_index()).add(MetaKey::document_metadata, MetaValue(document_metadata_));
    return m;
}

Meta SentenceBuilder::heading_metadata() const {
    const HeadingSnapshot& h = headings_.current();
    Meta m = Meta::object(5);
    m.add(MetaKey::section_heading, MetaValue(h.section_heading))
        .add(MetaKey::section_level, h.section_level)
        .add(MetaKey::heading_path, MetaValue(h.heading_path))
        .add(MetaKey::chunk_index, chunk_index())
        .add(MetaKey::document_metadata, MetaValue(document_metadata_));
    return m;
}

}  // namespace

Result<text::markdown::SpannedRecordList> build_sentence_records(ByteView data, uint64_t sentences_per_chunk,
                                                     const SentenceRules& rules) {
    return build_sentence_records_from_blocks(read_blocks(rules.dialect, data), sentences_per_chunk, rules);
}

Result<text::markdown::SpannedRecordList> build_sentence_records_from_blocks(std::vector<SourceBlock> blocks,
                                                                 uint64_t sentences_per_chunk,
                                                                 const SentenceRules& rules) {
    SentenceBuilder builder(rules, sentences_per_chunk, document_metadata(rules.dialect, blocks.size()));
    // Blocks are taken by value because add_block() moves titles and texts out of them; their
    // number was read before the loop for the document metadata.
    for (SourceBlock& block : blocks) builder.add_block(block);
    return builder.finish();
}

}  // namespace brevora::modes
