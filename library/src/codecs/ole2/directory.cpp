/*
 * Decodes the directory stream into entries and rebuilds the list of children of each storage from
 * the sibling links. parse_entries has to succeed before index_tree runs, because the walk starts
 * at entry 0 and takes it for the root. name_key and key_less together define the order in which
 * children are sorted, and path lookups search by that same order, so a change to either affects
 * both. The two text conversions carry names between the UTF-16 of the directory and the UTF-8 of
 * callers.
 */
#include "codecs/ole2/directory.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <deque>

#include "codecs/encoding/encoding.h"
#include "codecs/ole2/sectors.h"
#include "codecs/unicode.h"

namespace brevora::ole2::detail {

// Mapping unit by unit keeps the key as long as the name, which matters because key_less compares
// lengths first.
std::u16string name_key(std::u16string_view name) {
    std::u16string key(name);
    for (char16_t& u : key) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const UChar32 up = u_toupper(u);
        // A unit whose simple upper case lies outside the basic plane keeps its own value.
        if (up <= 0xFFFF) u = static_cast<char16_t>(up);
    }
    return key;
}

std::u16string utf16_of(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = unicode::next_cp(utf8, i);
        // Values that cannot be encoded are replaced first, so the surrogate arithmetic below
        // stays in range. U+1F600 becomes 0xF600 after the subtraction, giving the units D83D and
        // DE00.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Units are laid out low byte first whatever the byte order of the host, then decoded as one
// UTF-16 string.
std::string utf8_of(std::u16string_view name) {
    std::string le;
    le.reserve(name.size() * 2);
    for (char16_t u : name) {
        le.push_back(static_cast<char>(u & 0xFF));
        le.push_back(static_cast<char>(u >> 8));
    }
    return encoding::decode_utf16(le, false);
}

bool key_less(std::u16string_view a, std::u16string_view b) {
    // Length decides before content, so "Z" sorts ahead of "AA".
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

std::string parse_entries(std::string_view dir, uint16_t major_version, std::vector<DirEntry>& out) {
    // Trailing bytes that do not fill a whole entry are ignored.
    const size_t count = dir.size() / DIR_ENTRY_BYTES;
    if (count == 0) return "the directory is empty";
    out.clear();
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(dir.data()) + i * DIR_ENTRY_BYTES;
        DirEntry& e = out[i];
        // The recorded length counts bytes with the terminator; the name also ends at its first NUL.
        const size_t units = std::min<size_t>(le16(p + 64), 64) / 2;
        for (size_t k = 0; k < units; ++k) {
            const char16_t u = static_cast<char16_t>(le16(p + 2 * k));
            if (u == 0) break;
            e.name.push_back(u);
        }
        e.key = name_key(e.name);
        e.type = p[66];
        e.left = le32(p + 68);
        e.right = le32(p + 72);
        e.child = le32(p + 76);
        e.start = le32(p + 116);
        // Version 3 writers may leave the high half of the size undefined.
        e.size = major_version == 3 ? le32(p + 120) : le64(p + 120);
    }
    // Later code reads entry 0 as the root without testing its type again.
    if (out[0].type != TYPE_ROOT) return fmt::format("directory entry 0 is not the root storage (type {})", out[0].type);
    return {};
}

void index_tree(const std::vector<DirEntry>& entries, std::vector<StorageIndex>& storages,
                std::vector<uint32_t>& storage_of) {
    const size_t n = entries.size();
    storages.clear();
    storage_of.assign(n, NO_ENTRY);
    // Claims last for the whole walk, not for one storage, so no entry is expanded twice and
    // looping links still end. The root is claimed up front, so a link back to it counts as
    // damage.
    std::vector<bool> claimed(n, false);
    claimed[0] = true;

    std::deque<uint32_t> pending{0};  // storages whose children are still to collect
    std::vector<uint32_t> stack;
    while (!pending.empty()) {
        const uint32_t s = pending.front();
        pending.pop_front();
        // This is the position the index gets in the push_back at the end of this pass, so nothing
        // may be added to `storages` in between.
        storage_of[s] = static_cast<uint32_t>(storages.size());
        StorageIndex idx;
        stack.clear();
        if (entries[s].child != NO_ENTRY) stack.push_back(entries[s].child);
        while (!stack.empty()) {
            const uint32_t e = stack.back();
            stack.pop_back();
            if (e >= n) {
                idx.damage = fmt::format("the tree links to entry {} outside the directory of {} entries", e, n);
                break;
            }
            if (claimed[e]) {
                idx.damage = e == s ? fmt::format("entry {} is its own child", e)
                                    : fmt::format("entry {} is reached twice (a loop or a shared child)", e);
                break;
            }
            const DirEntry& c = entries[e];
            if (c.type != TYPE_STORAGE && c.type != TYPE_STREAM) {
                idx.damage = fmt::format("entry {} of type {} stands in the tree", e, c.type);
                break;
            }
            claimed[e] = true;
            idx.children.push_back(e);
            if (c.left != NO_ENTRY) stack.push_back(c.left);
            if (c.right != NO_ENTRY) stack.push_back(c.right);
        }
        if (!idx.damage.empty()) {
            idx.damage = fmt::format("storage \"{}\" is damaged: {}",
                                     s == 0 ? std::string("/") : utf8_of(entries[s].name), idx.damage);
            // Entries claimed before the damage was met stay claimed, and storages below this one
            // are not queued, so their `storage_of` stays NO_ENTRY.
            idx.children.clear();
        } else {
            // Collected, then sorted: a writer's mis-sorted tree still lists (and is searched) right.
            std::sort(idx.children.begin(), idx.children.end(), [&](uint32_t a, uint32_t b) {
                if (key_less(entries[a].key, entries[b].key)) return true;
                if (key_less(entries[b].key, entries[a].key)) return false;
                // Equal keys fall back to the entry number because std::sort is not stable; a
                // lower-bound search then lands on the lowest entry.
                return a < b;
            });
            for (uint32_t c : idx.children)
                if (entries[c].type == TYPE_STORAGE) pending.push_back(c);
        }
        storages.push_back(std::move(idx));
    }
}

}  // namespace brevora::ole2::detail
