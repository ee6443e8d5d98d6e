#include "modes/semantic_keywords.h"

#include <array>
#include <bit>
#include <cstring>

#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::modes::semantic {

namespace {

constexpr size_t INITIAL_SLOTS = 64;  // a power of two
constexpr size_t MIN_KEYWORD_BYTES = 4;
constexpr size_t MAX_STOP_WORD_BYTES = 6;

// ASCII byte classes for the word scan; bytes from 0x80 on are never letters or digits.
enum : uint8_t { OTHER = 0, SPACE = 1, ALNUM = 2 };
constexpr std::array<uint8_t, 128> ASCII_CLASS = [] {
    std::array<uint8_t, 128> t{};
    for (int c = 0x09; c <= 0x0D; ++c) t[c] = SPACE;
    t[' '] = SPACE;
    for (int c = '0'; c <= '9'; ++c) t[c] = ALNUM;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = ALNUM;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = ALNUM;
    return t;
}();

constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

// Eight ASCII bytes at a time: the scan spends its time on word boundaries, not on bytes.
constexpr uint64_t ONES = 0x0101010101010101ull;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

// 0x80 in each byte of `x` (every byte below 0x80) that lies in [lo, hi]; no carry crosses bytes.
constexpr uint64_t bytes_in_range(uint64_t x, uint8_t lo, uint8_t hi) {
    return (x + ONES * (0x80 - lo)) & ~(x + ONES * (0x7F - hi)) & HIGH_BITS;
}

// The 0x80 marks of a byte mask as eight bits, byte i to bit i.
constexpr unsigned byte_mask_bits(uint64_t marks) {
    return static_cast<unsigned>(((marks >> 7) * 0x0102040810204080ull) >> 56);
}

inline uint64_t load8(const char* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}

}  // namespace

void ParagraphWords::scan(std::string_view text) {
    static_assert(std::endian::native == std::endian::little, "byte i of a loaded word is text[i]");
    word_count_ = 0;
    keywords_.clear();
    // Room for every keyword at once: no growth while words are added (capacity is reused).
    lowered_.resize(text.size());
    lowered_used_ = 0;
    const size_t n = text.size();
    const char* p = text.data();
    unsigned prev_space = 1;  // a word starts at every non-space after a space (or the start)
    unsigned prev_alnum = 0;
    size_t run_start = 0;  // of the current run of ASCII letters and digits
    auto end_run = [&](size_t end) {
        if (end - run_start >= MIN_KEYWORD_BYTES) add_keyword(text.substr(run_start, end - run_start));
    };
    size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            const uint64_t x = load8(p + i);
            if ((x & HIGH_BITS) == 0) {
                const unsigned space =
                    byte_mask_bits(bytes_in_range(x, 0x09, 0x0D) | bytes_in_range(x, ' ', ' '));
                const unsigned alnum = byte_mask_bits(bytes_in_range(x, '0', '9') | bytes_in_range(x, 'A', 'Z') |
                                                      bytes_in_range(x, 'a', 'z'));
                word_count_ += std::popcount(~space & ((space << 1) | prev_space) & 0xFFu);
                prev_space = space >> 7;
                const unsigned before = ((alnum << 1) | prev_alnum) & 0xFFu;
                // Runs alternate between starts and ends, so the events come in order.
                for (unsigned events = alnum ^ before; events != 0; events &= events - 1) {
                    const unsigned bit = static_cast<unsigned>(std::countr_zero(events));
                    if (alnum >> bit & 1u) run_start = i + bit;
                    else end_run(i + bit);
                }
                prev_alnum = alnum >> 7;
                i += 8;
                continue;
            }
        }
        const unsigned char b = static_cast<unsigned char>(p[i]);
        const size_t at = i;
        unsigned space, alnum;
        if (b < 0x80) {
            space = ASCII_CLASS[b] == SPACE;
            alnum = ASCII_CLASS[b] == ALNUM;
            ++i;
        } else {
            space = unicode::is_white_space(unicode::next_cp(text, i));
            alnum = 0;
        }
        word_count_ += prev_space & (space ^ 1u);
        prev_space = space;
        if (alnum != prev_alnum) {
            if (alnum) run_start = at;
            else end_run(at);
            prev_alnum = alnum;
        }
    }
    if (prev_alnum) end_run(n);
}

void ParagraphWords::add_keyword(std::string_view run) {
    const size_t offset = lowered_used_;
    char* out = lowered_.data() + offset;
    uint64_t hash;
    if (run.size() <= 8) {
        uint64_t x = 0;
        std::memcpy(&x, run.data(), run.size());
        x |= bytes_in_range(x, 'A', 'Z') >> 2;  // 'A'..'Z' + 0x20
        std::memcpy(out, &x, run.size());
        hash = (x ^ run.size()) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    } else {
        hash = FNV_OFFSET;
        for (size_t k = 0; k < run.size(); ++k) {
            const char c = run[k];
            out[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            hash = (hash ^ static_cast<unsigned char>(out[k])) * FNV_PRIME;
        }
    }
    if (run.size() <= MAX_STOP_WORD_BYTES && text::is_stop_word(std::string_view(out, run.size()))) return;
    lowered_used_ += run.size();
    keywords_.push_back(Word{hash == 0 ? 1 : hash, offset, run.size()});
}

size_t KeywordIndex::find(std::string_view word, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    const Slot* slots = slots_.data();
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots[i];
        if (s.hash == 0) return i;
        if (s.hash == hash && s.length == word.size() && std::memcmp(arena_.data() + s.offset, word.data(), s.length) == 0)
            return i;
    }
}

void KeywordIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? INITIAL_SLOTS : old.size() * 2, Slot{});
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.hash == 0) continue;
        size_t i = s.hash & mask;
        while (slots_[i].hash != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

bool KeywordIndex::insert(std::string_view word, uint64_t hash) {
    // At most half full, so every probe ends at an empty slot.
    if ((size_ + 1) * 2 > slots_.size()) grow();
    Slot& slot = slots_[find(word, hash)];
    if (slot.hash != 0) return false;
    slot = Slot{hash, arena_.size(), word.size()};
    arena_.append(word);
    ++size_;
    return true;
}

bool KeywordIndex::contains(std::string_view word, uint64_t hash) const {
    if (size_ == 0) return false;
    return slots_[find(word, hash)].hash != 0;
}

void KeywordIndex::add(const ParagraphWords& words) {
    for (size_t i = 0; i < words.keyword_count(); ++i) insert(words.keyword(i), words.keyword_hash(i));
}

bool KeywordIndex::shares_keyword(const ParagraphWords& words) const {
    for (size_t i = 0; i < words.keyword_count(); ++i)
        if (contains(words.keyword(i), words.keyword_hash(i))) return true;
    return false;
}

}  // namespace brevora::modes::semantic
