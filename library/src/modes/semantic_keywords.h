// The words of the semantic mode: one pass over a paragraph finds its white-space-separated word
// count and its keywords (as text::tokenize_keywords finds them: lower-cased ASCII words of at
// least 4 bytes that are not stop words), and the open chunk keeps the distinct keywords of its
// parts in one flat hash table over one byte arena, so that a paragraph costs no allocation per
// word and the chunk's totals grow with each part instead of being recounted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::modes::semantic {

// The words of one paragraph. Reused from paragraph to paragraph: scan() replaces the contents.
class ParagraphWords {
public:
    void scan(std::string_view text);

    uint64_t word_count() const { return word_count_; }
    size_t keyword_count() const { return keywords_.size(); }
    std::string_view keyword(size_t i) const {
        return std::string_view(lowered_).substr(keywords_[i].offset, keywords_[i].length);
    }
    uint64_t keyword_hash(size_t i) const { return keywords_[i].hash; }

private:
    void add_keyword(std::string_view run);  // a run of 4 or more ASCII letters and digits

    struct Word {
        uint64_t hash = 0;
        size_t offset = 0;  // in lowered_
        size_t length = 0;
    };
    uint64_t word_count_ = 0;
    std::string lowered_;     // the keywords, lower-cased, back to back
    size_t lowered_used_ = 0;  // bytes of lowered_ in use
    std::vector<Word> keywords_;
};

// A set of distinct keywords.
class KeywordIndex {
public:
    void add(const ParagraphWords& words);
    // True when the paragraph has a keyword that is already in the set (false when either has none).
    bool shares_keyword(const ParagraphWords& words) const;
    size_t size() const { return size_; }

    // `hash` is the one ParagraphWords gives the word; it only picks the slot.
    bool insert(std::string_view word, uint64_t hash);  // true when the word was new
    bool contains(std::string_view word, uint64_t hash) const;

private:
    struct Slot {
        uint64_t hash = 0;  // 0: empty (no word hashes to 0)
        size_t offset = 0;  // of the word in arena_
        size_t length = 0;
    };
    size_t find(std::string_view word, uint64_t hash) const;  // its slot, or the empty slot to use
    void grow();

    std::vector<Slot> slots_;
    std::string arena_;
    size_t size_ = 0;
};

}  // namespace brevora::modes::semantic
